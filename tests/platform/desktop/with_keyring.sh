#!/bin/sh
# Inside dbus-run-session: starts gnome-keyring's secret service with an empty, unlocked
# login keyring, runs the given command, and stops the keyring again.
set -eu
export HOME="$(mktemp -d)"
export XDG_DATA_HOME="$HOME/.local/share"
eval "$(printf 'medora-test' | gnome-keyring-daemon --unlock --components=secrets)"
export GNOME_KEYRING_CONTROL
status=0
"$@" || status=$?
[ -n "${GNOME_KEYRING_PID:-}" ] && kill "$GNOME_KEYRING_PID" 2>/dev/null || true
rm -rf "$HOME"
exit $status
