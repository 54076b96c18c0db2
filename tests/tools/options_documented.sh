#!/usr/bin/env bash
# Every option a command's --help lists is described in the manual page and offered by the bash
# completion for that command: options_documented.sh TOOL MANPAGE COMPLETION
set -uo pipefail
tool=$1 page=$2 completion=$3
failures=0
for command in render validate snapshot editor; do
  options=$("$tool" "$command" --help | grep -oE '^\s+(-[a-zA-Z], ?)?--[a-z][a-z-]*' |
    grep -oE -- '--[a-z][a-z-]*')
  [ -n "$options" ] || { echo "tolvalite $command --help lists no option"; failures=1; }
  # The completion's word list for the command: from "command)" to the next ";;".
  offered=$(awk -v c="$command)" '$1 == c { on = 1 } on { print } on && /;;/ { exit }' \
    "$completion")
  for option in $options; do
    # roff writes each "-" as "\-".
    grep -qF -- "${option//-/\\-}" "$page" ||
      { echo "$page does not describe $command $option"; failures=1; }
    grep -qE -- "(^|[ '])$option([ ']|$)" <<<"$offered" ||
      { echo "$completion does not offer $command $option"; failures=1; }
  done
done
exit $failures
