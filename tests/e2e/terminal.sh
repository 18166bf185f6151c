#!/usr/bin/env bash
# The terminal host in a real terminal (tmux): the picture in 24-bit or 256 colours in a centred 4:3
# block, arrow keys that do not end the run, Escape, Ctrl+C and SIGTERM that do, with the exit status
# and the exit message, the terminal restored exactly each time, and the picture re-fitted on resize.
# Usage: terminal.sh PATH-TO-GLIMMORA
set -u
. "$(dirname "$0")/harness.bash"
need tmux python3
e2e_init "$@"
bin=$glimmora
tmp=$work
# A tmux server of this script's own (its socket in the scratch folder), ended on the way out.
tm() { tmux -S "$work/tmux.socket" -f /dev/null "$@"; }
end_tmux() { tm kill-server >/dev/null 2>&1; }
E2E_CLEANUP_HOOKS=end_tmux
pane() { tm display-message -p -t t "$1"; }

# The screen as cells, and what the picture looks like on it.
cat >"$tmp/screen.py" <<'PY'
import re, sys

def colour_codes(params):
    """Walks the parameters of one SGR sequence: yields (38 or 48 or other, colour or None)."""
    k = 0
    while k < len(params):
        p = params[k]
        if p in (38, 48) and k + 1 < len(params) and params[k + 1] == 2:
            yield p, ("rgb",) + tuple(params[k + 2:k + 5])
            k += 5
        elif p in (38, 48) and k + 1 < len(params) and params[k + 1] == 5:
            yield p, ("idx", params[k + 2] if k + 2 < len(params) else 0)
            k += 3
        else:
            yield p, None
            k += 1

def sgr_sequences(line):
    for m in re.finditer(r"\x1b\[([0-9;:]*)m", line):
        yield m, [int(p) if p else 0 for p in re.split("[;:]", m.group(1))]

def cells(text, width):
    """Reads capture-pane -e output into rows of (foreground, background, character)."""
    rows = []
    for line in text.split("\n"):
        fg = bg = None
        row = []
        pos = 0
        for m, params in list(sgr_sequences(line)) + [(None, None)]:
            end = m.start() if m else len(line)
            row.extend((fg, bg, ch) for ch in line[pos:end] if ch != "\x1b")
            if not m:
                break
            pos = m.end()
            for p, colour in colour_codes(params):
                if p == 0: fg = bg = None
                elif p == 38 and colour: fg = colour
                elif p == 48 and colour: bg = colour
                elif p == 39: fg = None
                elif p == 49: bg = None
                elif 30 <= p <= 37: fg = ("idx", p - 30)
                elif 40 <= p <= 47: bg = ("idx", p - 40)
        rows.append(row[:width])
    return rows

def dark(c):
    return c is None or c in (("rgb", 0, 0, 0), ("idx", 16), ("idx", 0))

def lit(cell):
    fg, bg, ch = cell
    if ch == " ":
        return not dark(bg)
    if ch == "\u2580" or ch == "\u2584":
        return not dark(fg) or not dark(bg)
    if ch == "\u2588":
        return not dark(fg)
    return True

mode, width, height, capture = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
text = open(capture, encoding="utf-8").read()
if mode == "codes":
    # Which kinds of colour codes the screen holds.
    kinds = {colour[0] for _, params in sgr_sequences(text) for p, colour in colour_codes(params) if colour}
    truecolour, palette = "rgb" in kinds, "idx" in kinds
    print(("24-bit" if truecolour else "") + ("+" if truecolour and palette else "") + ("256" if palette else ""))
elif mode == "columns":
    # The first and last column with any picture in it, and how many columns between have some.
    rows = cells(text, width)[:height]
    used = [any(x < len(r) and lit(r[x]) for r in rows) for x in range(width)]
    lit_rows = sum(1 for r in rows if any(lit(c) for c in r))
    if not any(used):
        print("none")
    else:
        first = used.index(True)
        last = width - 1 - used[::-1].index(True)
        print(first, last, sum(used[first:last + 1]), lit_rows)
PY

start_shell() {
  tm new-session -d -s t -x 170 -y 60 \
    "env -i PATH='$PATH' HOME='$tmp' LANG=C.UTF-8 TERM=tmux-256color PS1='$ ' bash --norc --noprofile"
  tm set-option -g window-size manual
  wait_for 30 eval "[ -n \"\$(tm capture-pane -p -t t)\" ]" || fail "the shell did not start"
}

# Types a command line; the shell records the terminal's settings before and after it and the status.
run() {
  rm -f "$tmp/before" "$tmp/after" "$tmp/status"
  tm send-keys -t t "clear" Enter
  sleep 0.3
  tm send-keys -t t "stty -g > $tmp/before; $1; echo \$? > $tmp/status; stty -g > $tmp/after" Enter
}
# The picture is drawn: some cells of the picture screen are lit.
picture_drawn() {
  capture
  [ "$(python3 "$tmp/screen.py" columns "$(pane '#{pane_width}')" "$(pane '#{pane_height}')" "$tmp/capture")" != none ]
}
wait_picture() {
  wait_for 30 eval '[ "$(pane "#{alternate_on}")" = 1 ]' || { fail "$1: the picture screen did not come up"; return 1; }
  wait_for 30 picture_drawn || { fail "$1: no picture drawn"; return 1; }
}
capture() { tm capture-pane -e -N -p -t t >"$tmp/capture"; }
check_columns() {  # label width height expected-first expected-last
  # The terminal may take a moment to draw a whole picture: look again for a few seconds.
  local got first last used rows
  fitted() {
    capture
    got=$(python3 "$tmp/screen.py" columns "$2" "$3" "$tmp/capture")
    read -r first last used rows <<<"$got"
    [ "$first" = "$4" ] && [ "$last" = "$5" ] && [ "$rows" = "$3" ]
  }
  wait_for 30 fitted "$@"
  if [ "$first" != "$4" ] || [ "$last" != "$5" ]; then
    fail "$1: picture in columns $first..$last, expected $4..$5"
  elif [ "$used" -lt $((($5 - $4 + 1) * 9 / 10)) ]; then
    fail "$1: only $used columns of $4..$5 show the picture"
  else
    echo "ok: $1: picture in columns $first..$last on $rows rows"
  fi
}
check_codes() {  # label expected
  local got
  codes_are() {
    capture
    got=$(python3 "$tmp/screen.py" codes 0 0 "$tmp/capture")
    [ "$got" = "$1" ]
  }
  wait_for 30 codes_are "$2"
  if [ "$got" = "$2" ]; then echo "ok: $1: $got colour codes"; else fail "$1: colour codes '$got', expected '$2'"; fi
}
check_end() {  # label expected-status
  local before_checks=$failures
  wait_for 30 eval "[ -s $tmp/status ] && [ -s $tmp/after ]" || { fail "$1: the run did not end"; return; }
  local status
  status=$(cat "$tmp/status")
  [ "$status" = "$2" ] || fail "$1: exit status $status, expected $2"
  cmp -s "$tmp/before" "$tmp/after" || fail "$1: terminal settings changed: $(cat "$tmp/before") -> $(cat "$tmp/after")"
  [ "$(pane '#{alternate_on}')" = 0 ] || fail "$1: still on the alternate screen"
  [ "$(pane '#{cursor_flag}')" = 1 ] || fail "$1: the cursor is hidden"
  # The exit message is on the main screen, below the command line.
  local text command_line message
  text=$(tm capture-pane -p -t t -S -100)
  command_line=$(grep -n -- "--terminal" <<<"$text" | head -1 | cut -d: -f1)
  message=$(grep -n "Glimmora version" <<<"$text" | tail -1 | cut -d: -f1)
  if [ -z "$command_line" ] || [ -z "$message" ] || [ "$message" -le "$command_line" ]; then
    fail "$1: no exit message below the command line"
    echo "$text" | tail -20
  fi
  if grep -q -e "▀" -e "▄" -e "█" <<<"$text"; then
    fail "$1: parts of the picture on the main screen"
  fi
  [ "$failures" = "$before_checks" ] && echo "ok: $1: exit status $status, terminal restored, exit message shown"
}

# Without a terminal to draw in: one clear message and a failure status.
"$bin" --terminal </dev/null >"$tmp/out" 2>"$tmp/err"
status=$?
if [ "$status" = 69 ] && grep -q "not a terminal" "$tmp/err" && [ ! -s "$tmp/out" ]; then
  echo "ok: not a terminal: $(cat "$tmp/err")"
else
  fail "not a terminal: status $status, message '$(cat "$tmp/err")'"
fi

start_shell

# A terminal too small for a picture: the same, and the terminal left as it was.
run "stty cols 12 rows 5; $bin --terminal 2> $tmp/err; s=\$?; stty cols 170 rows 60; (exit \$s)"
if wait_for 30 eval "[ -s $tmp/status ] && [ -s $tmp/after ]"; then
  if [ "$(cat "$tmp/status")" = 69 ] && grep -q "too small" "$tmp/err" && cmp -s "$tmp/before" "$tmp/after"; then
    echo "ok: too small: $(cat "$tmp/err")"
  else
    fail "too small: status $(cat "$tmp/status"), message '$(cat "$tmp/err")'"
  fi
else
  fail "too small: the run did not end"
fi

# 1. 24-bit colour (the terminal says it has it), arrows and function keys, resize, Escape.
run "COLORTERM=truecolor $bin --terminal"
if wait_picture "24-bit"; then
  check_codes "24-bit" "24-bit"
  # 170x60 cells: 4:3 in half-cells is 160x120, centred: columns 5..164.
  check_columns "170x60" 170 60 5 164
  tm send-keys -t t Up Left F1 PageDown
  sleep 1
  [ "$(pane '#{alternate_on}')" = 1 ] && [ ! -e "$tmp/status" ] || fail "arrow and function keys ended the run"
  tm resize-window -t t -x 120 -y 40
  # 120x40 cells: 107x80 half-cells, centred: columns 6..112.
  check_columns "resized to 120x40" 120 40 6 112
  tm resize-window -t t -x 170 -y 60
  sleep 0.5
  tm send-keys -t t Escape
  check_end "Escape" 2
fi

# 2. No 24-bit colour announced: the 256-colour palette; Ctrl+C ends the run.
run "$bin --terminal P500"
if wait_picture "256 colours"; then
  check_codes "256 colours by default" "256"
  tm send-keys -t t C-c
  check_end "Ctrl+C" 3
fi

# 3. --colors 256 in a 24-bit terminal; SIGTERM ends the run.
run "sh -c 'echo \$\$ > $tmp/pid; COLORTERM=truecolor exec $bin --terminal --colors 256'"
if wait_picture "--colors 256"; then
  check_codes "--colors 256" "256"
  kill -TERM "$(cat "$tmp/pid")"
  check_end "SIGTERM" 4
fi

# 4. Stopped with Ctrl+Z, the terminal is the shell's again; continued, the picture comes back.
tm send-keys -t t "clear" Enter
sleep 0.3
rm -f "$tmp/before" "$tmp/after" "$tmp/status" "$tmp/stopped"
tm send-keys -t t "stty -g > $tmp/before; sh -c 'echo \$\$ > $tmp/pid; exec $bin --terminal'" Enter
if wait_picture "stop and continue"; then
  tm send-keys -t t C-z
  if wait_for 30 eval '[ "$(pane "#{alternate_on}")" = 0 ]'; then
    tm send-keys -t t "stty -g > $tmp/stopped" Enter
    wait_for 30 eval "[ -s $tmp/stopped ]"
    cmp -s "$tmp/before" "$tmp/stopped" || fail "stopped: terminal settings not given back"
    [ "$(pane '#{cursor_flag}')" = 1 ] || fail "stopped: the cursor is hidden"
    tm send-keys -t t "fg; echo \$? > $tmp/status; stty -g > $tmp/after" Enter
    if wait_picture "continued"; then
      check_codes "continued" "256"
      tm send-keys -t t Escape
      check_end "stop, continue and Escape" 2
    fi
  else
    fail "stopped: the picture screen stayed"
  fi
fi

# 5. The terminal goes away (its window is closed): the run ends instead of hanging on.
run "sh -c 'echo \$\$ > $tmp/pid; exec $bin --terminal'"
if wait_picture "closed terminal"; then
  pid=$(cat "$tmp/pid")
  tm kill-server
  if wait_for 30 eval "! kill -0 $pid 2>/dev/null"; then
    echo "ok: closed terminal: the run ended"
  else
    fail "closed terminal: still running"
    kill -KILL "$pid" 2>/dev/null
  fi
fi

e2e_finish "all terminal checks passed"
