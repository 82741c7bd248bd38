# bash completion for orlimba and orlimba-scramble: their options, then file names.
# It needs nothing of the bash-completion package, so that it also works when sourced alone.

# orlimba: options only before the name, and none after "--".
_orlimba() {
  local cur=${COMP_WORDS[COMP_CWORD]} i
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      --) break ;;
      --*) continue ;;
      *) break ;;
    esac
  done
  if ((i == COMP_CWORD)) && [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W '--linux --mouse --colours=terminal --colours=pc --help --version --
      --quit-if-one-screen --no-init --RAW-CONTROL-CHARS --raw-control-chars --chop-long-lines
      --LINE-NUMBERS --ignore-case --IGNORE-CASE --quit-on-intr --quit-at-eof --QUIT-AT-EOF
      --tabs=' \
      -- "$cur")
    return
  fi
  compopt -o filenames 2>/dev/null
  mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}

# orlimba-scramble: options anywhere before "--"; --password-file takes a file.
_orlimba_scramble() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]} i
  for ((i = 1; i < COMP_CWORD; i++)); do
    [[ ${COMP_WORDS[i]} == -- ]] && break
  done
  if ((i == COMP_CWORD)) && [[ $cur == -* && $prev != --password-file ]]; then
    mapfile -t COMPREPLY < <(compgen -W '--password-file --force --help --version' -- "$cur")
    return
  fi
  compopt -o filenames 2>/dev/null
  mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}

complete -F _orlimba orlimba
complete -F _orlimba_scramble orlimba-scramble
