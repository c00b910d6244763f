# bash completion for zanfly.
_zanfly() {
  local cur prev
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD - 1]}
  case $prev in
    --display) mapfile -t COMPREPLY < <(compgen -W "terminal window headless web" -- "$cur"); return ;;
    --adapter) mapfile -t COMPREPLY < <(compgen -W "color mono" -- "$cur"); return ;;
    --pixels) mapfile -t COMPREPLY < <(compgen -W "auto sixel kitty none" -- "$cur"); return ;;
    --symbols) mapfile -t COMPREPLY < <(compgen -W "blocks braille sextants all" -- "$cur"); return ;;
    --startup-mode) mapfile -t COMPREPLY < <(compgen -W "0 1 2 3 4 5 6 7" -- "$cur"); return ;;
    --record) mapfile -t COMPREPLY < <(compgen -d -- "$cur"); return ;;
    --video) mapfile -t COMPREPLY < <(compgen -f -- "$cur"); return ;;
    --keys)
      # --keys @FILE: a key script in a file, such as a recording's keys.txt.
      COMPREPLY=()
      if [[ $cur == @* ]]; then
        local file
        while IFS= read -r file; do
          if [ -d "$file" ]; then
            COMPREPLY+=("@$file/")
            compopt -o nospace 2>/dev/null
          else
            COMPREPLY+=("@$file")
          fi
        done < <(compgen -f -- "${cur#@}")
      fi
      return ;;
    --drive | --volume | --scale | --video-scale) return ;;
  esac
  mapfile -t COMPREPLY < <(compgen -W "--display --fast --keys --record --force --video
    --video-scale --adapter
    --startup-mode --drive --no-sound --volume --pixels --symbols --fullscreen --scale --help --version
    -h -V" -- "$cur")
}
complete -F _zanfly zanfly
