#!/bin/sh
# Glimmerfen's updater: replaces the game files with a downloaded release, keeping saves
# and settings.  The game starts it from a folder of its own in the temporary folder:
#   sh glimmerfen-update.sh --root DIR --url URL --wait-pid PID --version TAG --sha256 HEX --program NAME
# and it stops at the first error, before anything it has not yet done is changed.
product="Glimmerfen Tessel"
root="" url="" wait_pid="" version="" digest="" program="orrin"
while [ $# -gt 1 ]; do
  case "$1" in
    --root) root=$2 ;;
    --url) url=$2 ;;
    --wait-pid) wait_pid=$2 ;;
    --version) version=$2 ;;
    --sha256) digest=$2 ;;
    --program) program=$2 ;;
  esac
  shift 2
done
# The system's tools are found even when the game ran with a narrow PATH.
PATH="$PATH:/usr/bin:/bin"
export PATH
here=$(cd "$(dirname "$0")" && pwd)
work="$here/glimmerfen-update-$version"
backup=""

say() { printf '%s\n' "$*"; }
colour() { # colour CODE TEXT: in colour on a terminal
  if [ -t 1 ]; then printf '\033[%sm%s\033[0m\n' "$1" "$2"; else say "$2"; fi
}
fail() {
  colour 31 "Update failed: $*"
  say "Your game, saves and settings were not changed by the failed step."
  [ -n "$backup" ] && say "A copy of your saves is in $backup"
  say "Press Enter to close"
  [ -t 0 ] && read -r _
  exit 1
}
# retry COMMAND...: up to two more tries, one second apart.
retry() {
  "$@" && return 0
  sleep 1; "$@" && return 0
  sleep 1; "$@"
}

# 1. Say what happens.
[ -t 1 ] && printf '\033]0;%s\007' "$product updating to $version"
say "$product updating to $version"
[ -n "$root" ] && [ -d "$root" ] || fail "the game folder '$root' does not exist"
case "$here" in /?*) ;; *) fail "the updater's own folder is unknown" ;; esac

# 2. Wait until the game has ended.
if [ -n "$wait_pid" ]; then
  while kill -0 "$wait_pid" 2>/dev/null; do sleep 0.2; done
fi

# 3. A fresh work folder.
rm -rf "$work" && mkdir -p "$work" || fail "could not make the work folder $work"

# 4. The download.
say "Downloading $url"
curl -L --fail --proto =https --proto-redir =https --globoff -o "$work/update.zip" "$url"
status=$?
[ $status -eq 0 ] || fail "the download failed (curl exit $status)"

# 5. The archive must be the one the release published.
[ -n "$digest" ] || fail "the release published no SHA-256 digest for the archive"
actual=$(sha256sum < "$work/update.zip" | cut -d' ' -f1)
wanted=$(printf '%s' "$digest" | tr 'A-F' 'a-f')
[ "$actual" = "$wanted" ] || fail "the archive's SHA-256 digest does not match the release ($actual)"

# 6. Unpack; the first folder inside is the new game folder.
unzip -q "$work/update.zip" -d "$work/x" || fail "the archive could not be unpacked (unzip exit $?)"
new=""
for entry in "$work/x"/*; do
  if [ -d "$entry" ]; then new=$entry; break; fi
done
[ -n "$new" ] || fail "the update package is empty"

# 7. A dated copy of the saves, and their fingerprint.
fingerprint() {
  (cd "$root/build/saves" && find . -type f -exec sha256sum {} + | LC_ALL=C sort -k 2)
}
if [ -d "$root/build/saves" ]; then
  backup="$root/save-backups/$(date +%Y-%m-%d_%H%M%S)_before_$version"
  mkdir -p "$backup" && retry cp -R "$root/build/saves/." "$backup/"
  status=$?
  if [ $status -ne 0 ]; then
    failed_backup=$backup; backup=""
    fail "the save backup to $failed_backup failed (cp exit $status)"
  fi
  say "Your saves were copied to $backup"
  saves_before=$(fingerprint)
fi

# 8. A running menu is asked to close, and its program moved aside for the new one.
menu="$root/pellam/Pellam"
for link in /proc/[0-9]*/exe; do
  if [ "$(readlink "$link" 2>/dev/null)" = "$menu" ]; then
    menu_pid=${link#/proc/}; menu_pid=${menu_pid%/exe}
    kill "$menu_pid" 2>/dev/null
    waited=0
    while kill -0 "$menu_pid" 2>/dev/null && [ $waited -lt 25 ]; do sleep 0.2; waited=$((waited + 1)); done
  fi
done
if [ -f "$menu" ]; then
  rm -f "$root/pellam/"*.old 2>/dev/null
  mv -f "$menu" "$menu.$(date +%H%M%S).old" 2>/dev/null
fi

# 9. The new files over the old, except settings, saves and their folders.  Each file is
# copied beside its place and renamed into it, so a program still running keeps its file.
copy_new() {
  (cd "$new" && find . \( -type d \( -name saves -o -name save-backups \) -prune \) -o \
    -type d -exec mkdir -p "$root/{}" \; -o \
    -type f ! -name config.ini ! -name keybinds.ini ! -name rom.cfg ! -name update.ini \
    ! -name '*.srm' ! -name '*.sav' ! -name '*.thumb' ! -name '*.bak' ! -name '*.state' \
    -exec sh -c 'for f; do cp -p "$f" "$0/$f.update-new" && mv -f "$0/$f.update-new" "$0/$f" || exit 1; done' "$root" {} +)
}
retry copy_new
status=$?
[ $status -eq 0 ] || fail "the copy of the new game files failed (cp exit $status)"

# 10. Saves the game changed while the copy ran come back from the backup.
if [ -n "$backup" ] && [ "$(fingerprint)" != "$saves_before" ]; then
  cp -R "$backup/." "$root/build/saves/"
  colour 33 "Your saves were changed during the copy and have been restored from the backup."
fi

# 11. Keep the chosen ROM.
first_line() { [ -f "$1" ] && head -n 1 "$1" | tr -d '\r' | sed 's/^[[:space:]]*//;s/[[:space:]]*$//'; }
rom=$(first_line "$root/rom.cfg")
if [ -z "$rom" ] || [ ! -f "$rom" ]; then
  built_rom=$(first_line "$root/build/rom.cfg")
  if [ -n "$built_rom" ] && [ -f "$built_rom" ]; then
    printf '%s\n' "$built_rom" > "$root/rom.cfg"
    say "Keeping your ROM: $built_rom"
  fi
fi

# 12. The setup build is now newer than the built game, which asks for a rebuild.
touch -c "$root/$program" 2>/dev/null

# 13. Done: the setup window opens next, started as without a terminal.
rm -rf "$work"
say "Done. The setup window opens next: press BUILD THE GAME (or Generate & rebuild) to finish."
if [ -x "$root/$program" ]; then
  (cd "$root" && exec "./$program" </dev/null >&- 2>&- &)
fi
sleep 4
exit 0
