#!/usr/bin/env node
// Writes the rings of a TopoJSON object as longitude/latitude lines, one segment per ring:
//
//   node tools/topojson2lonlat.mjs land-110m.json land [west south east north] > land.lonlat
//   node tools/topojson2lonlat.mjs --geojson countries-110m.json countries > countries.geojson
//
// Each point line holds the longitude and the latitude in degrees; the line "-9999" ends a ring.
// Lines end with CR LF. With a box (degrees), only the rings that lie wholly inside it are kept.
// With --geojson the object's polygons are written instead as a GeoJSON FeatureCollection, one
// feature per geometry with its id and properties, the coordinates in 4 decimals.
// The decoding follows the TopoJSON format: quantised arcs are delta-coded and carried into
// degrees by the file's transform; a ring lists its arcs by index, ~i for arc i reversed, and
// each arc after the first starts where the one before it ended.
import { readFileSync } from 'node:fs';

const args = process.argv.slice(2);
const geojson = args[0] === '--geojson';
if (geojson) args.shift();
const [file, objectName, ...boxArgs] = args;
if (!file || !objectName || (boxArgs.length !== 0 && boxArgs.length !== 4)) {
  console.error('usage: topojson2lonlat.mjs [--geojson] FILE OBJECT [west south east north]');
  process.exit(2);
}
const box = boxArgs.map(Number);
const topology = JSON.parse(readFileSync(file, 'utf8'));

const decodeArc = (arc) => {
  const t = topology.transform;
  let x = 0, y = 0;
  return arc.map(([dx, dy]) => {
    if (!t) return [dx, dy];
    x += dx;
    y += dy;
    return [x * t.scale[0] + t.translate[0], y * t.scale[1] + t.translate[1]];
  });
};
const arcs = topology.arcs.map(decodeArc);

const ring = (indices) => {
  const points = [];
  for (const index of indices) {
    const arc = index < 0 ? arcs[~index].slice().reverse() : arcs[index];
    points.push(...(points.length === 0 ? arc : arc.slice(1)));
  }
  return points;
};

const rings = [];
const collect = (geometry) => {
  switch (geometry.type) {
    case 'GeometryCollection': geometry.geometries.forEach(collect); break;
    case 'Polygon': geometry.arcs.forEach((r) => rings.push(ring(r))); break;
    case 'MultiPolygon': geometry.arcs.forEach((p) => p.forEach((r) => rings.push(ring(r)))); break;
    case 'LineString': rings.push(ring(geometry.arcs)); break;
    case 'MultiLineString': geometry.arcs.forEach((l) => rings.push(ring(l))); break;
    default: break;
  }
};
const object = topology.objects[objectName];
if (!object) {
  console.error(`no object ${objectName}; the file has: ${Object.keys(topology.objects).join(', ')}`);
  process.exit(2);
}
if (geojson) {
  const round = (points) => points.map(([lon, lat]) => [+lon.toFixed(4), +lat.toFixed(4)]);
  const polygon = (p) => p.map((r) => round(ring(r)));
  const features = object.geometries
    .filter((g) => g.type === 'Polygon' || g.type === 'MultiPolygon')
    .map((g) => ({
      type: 'Feature',
      id: g.id,
      properties: g.properties || {},
      geometry: {
        type: g.type,
        coordinates: g.type === 'Polygon' ? polygon(g.arcs) : g.arcs.map(polygon),
      },
    }));
  process.stdout.write(
    '{"type":"FeatureCollection","features":[\n' +
      features.map((f) => JSON.stringify(f)).join(',\n') + '\n]}\n');
  process.exit(0);
}
collect(object);

const inside = ([lon, lat]) =>
  box.length === 0 || (lon >= box[0] && lat >= box[1] && lon <= box[2] && lat <= box[3]);
let out = '';
for (const r of rings) {
  if (!r.every(inside)) continue;
  for (const [lon, lat] of r) out += `${lon.toFixed(4)} ${lat.toFixed(4)}\r\n`;
  out += '-9999\r\n';
}
process.stdout.write(out);
