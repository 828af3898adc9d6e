# bash completion for corvane. A new command: add its word to `commands` and, when it takes flags,
# its entry to `flags` and its flags that name a file or a directory to `file_flags`/`dir_flags`.

_corvane() {
  local cur prev words cword split
  _init_completion -s || return

  local commands="run template version help"
  local -A flags=(
    [run]="--spec --in --out --archive --error --out-base --workers --runlog --flagged-report"
  )
  local file_flags="--spec --runlog --flagged-report"
  local dir_flags="--in --out --archive --error"

  if ((cword == 1)); then
    mapfile -t COMPREPLY < <(compgen -W "$commands --help --version" -- "$cur")
    return
  fi

  local command=${words[1]}
  case $command in
    template)
      if ((cword == 2)); then
        mapfile -t COMPREPLY < <(compgen -W "list describe help" -- "$cur")
      elif ((cword == 3)) && [[ ${words[2]} == describe ]]; then
        # The names come from the program itself, one per line of its JSON list.
        local names
        names=$("${words[0]}" template list 2>/dev/null | tr -d '[]," ')
        mapfile -t COMPREPLY < <(compgen -W "$names" -- "$cur")
      fi
      return
      ;;
  esac

  [[ -n ${flags[$command]+set} ]] || return
  if [[ " $file_flags " == *" $prev "* ]]; then
    _filedir
    return
  fi
  if [[ " $dir_flags " == *" $prev "* ]]; then
    _filedir -d
    return
  fi
  case $prev in
    --workers | --out-base) return ;;
  esac
  $split && return
  mapfile -t COMPREPLY < <(compgen -W "${flags[$command]}" -- "$cur")
}

complete -F _corvane corvane
