# Sourced by the match scripts: prepares a match directory.
#
# grelm_prepare_match_dir WORK GRELM ROOT copies GRELM into WORK (so that a
# rebuild during a match changes nothing), with the shipped book of ROOT
# beside it, and writes WORK/fairymax.sh: xboard interrupts engines with
# SIGINT, and Fairy-Max must not die of it.
grelm_prepare_match_dir() {
  local work=$1 grelm=$2 root=$3
  mkdir -p "$work"
  cp "$grelm" "$work/grelm"
  if [ -f "$root/grelm.obk" ]; then cp "$root/grelm.obk" "$work/grelm.obk"; fi
  cat >"$work/fairymax.sh" <<'WRAP'
#!/bin/sh
trap '' INT
exec /usr/games/fairymax "$@"
WRAP
  chmod +x "$work/fairymax.sh"
}
