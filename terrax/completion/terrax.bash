# Bash completion of terrax: the commands, their options, the values of -a, -f and -i, and files.
_terrax() {
  local cur prev words cword
  _init_completion 2>/dev/null || {
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD - 1]}
    cword=$COMP_CWORD
  }
  local commands="inverse forward convert plot fit"
  if [ "$cword" -eq 1 ]; then
    COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
    return
  fi
  case $prev in
    -a | --arithmetic)
      COMPREPLY=($(compgen -W "precise x87 real48" -- "$cur"))
      return ;;
    -f | --format)
      if [ "${COMP_WORDS[1]}" = plot ]; then
        COMPREPLY=($(compgen -W "svg png" -- "$cur"))
        return
      fi
      COMPREPLY=($(compgen -W "xy csv geojson ascii atlas GPKG 'ESRI Shapefile' FlatGeobuf KML \
        DXF GML GPX GeoJSONSeq" -- "$cur"))
      return ;;
    -i | --input-format)
      COMPREPLY=($(compgen -W "xy csv ascii atlas gis" -- "$cur"))
      return ;;
    -n | --order)
      COMPREPLY=($(compgen -W "1 2" -- "$cur"))
      return ;;
    -u | --units)
      COMPREPLY=($(compgen -W "mm cm in" -- "$cur"))
      return ;;
    -j | --jobs | -p | --precision | --densify | -l | --layer | --graticule | --dpi | --title)
      return ;;
    -o | --output)
      COMPREPLY=($(compgen -f -- "$cur"))
      return ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$("${COMP_WORDS[0]}" "${COMP_WORDS[1]}" --help 2>/dev/null |
      grep -oE -- '--?[a-z][a-z-]*' | sort -u)" -- "$cur"))
    return
  fi
  COMPREPLY=($(compgen -f -- "$cur"))
}
complete -o filenames -F _terrax terrax
