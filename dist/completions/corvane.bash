# bash completion for corvane. A new command: add its word to `commands` and, when it takes flags,
# its entry to `flags`, its flags that name a file or a directory to `file_flags`/`dir_flags` and
# those that take another value to `value_flags`.

_corvane() {
  local cur prev words cword split
  _init_completion -s || return

  local commands="run watch check schema template version help"
  local batch="--spec --in --out --archive --error --out-base --workers --runlog --flagged-report"
  local -A flags=(
    [run]="$batch"
    [watch]="$batch --min-age --include --exclude --once --poll"
    [check]="--spec --rows --format --strict --out"
  )
  local file_flags="--spec --runlog --flagged-report"
  local dir_flags="--in --out --archive --error"
  local value_flags="--workers --out-base --min-age --include --exclude --poll --rows"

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
  # A flag may be written with one hyphen (-spec); it takes the same values.
  [[ $prev == -[!-]* ]] && prev=-$prev
  if [[ " $file_flags " == *" $prev "* ]]; then
    _filedir
    return
  fi
  if [[ " $dir_flags " == *" $prev "* ]]; then
    _filedir -d
    return
  fi
  if [[ $command == check && $prev == --format ]]; then
    mapfile -t COMPREPLY < <(compgen -W "table csv json" -- "$cur")
    return
  fi
  [[ " $value_flags " == *" $prev "* ]] && return
  $split && return
  # check takes sample input files among its flags.
  if [[ $command == check && $cur != -* ]]; then
    _filedir
    return
  fi
  mapfile -t COMPREPLY < <(compgen -W "${flags[$command]}" -- "$cur")
}

complete -F _corvane corvane
