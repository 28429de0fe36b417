#!/usr/bin/env bash
# The host-missing dialog of tovik-setup: the hand cursor exactly over the
# link and the arrow again outside it, also after one fast move out of the
# dialog; a click and the space bar open the download page in the stand-in
# browser and leave the dialog open; Enter (the hidden default button) ends
# it at once (exit 2: nothing installed). With the stand-in installation:
# Enter gives the code 1, Esc and the close box 2.
source "$(dirname "$0")/lib.sh"
start_x
make_sandbox nohost

arrow=$("$probe" font-cursor left_ptr)
hand=$("$probe" font-cursor hand2)
[ "$arrow" != "$hand" ] || fail "arrow and hand look the same"

start_app "$setup"
wait_window host-missing
dialog=$window
expect_eq "$X,$Y" "$(((1024 - WIDTH) / 2)),$(((768 - HEIGHT) / 2))" "dialog centred on the screen"

# The link's rectangle: 41, 46, 113 x 14 dialog units of the dialog font.
read -r _ ux uy < <("$harness" units | grep '^host-missing ')
muldiv() { echo $((($1 * $2 * 2 + $3) / ($3 * 2))); }
left=$((X + $(muldiv 41 "$ux" 4)))
right=$((X + $(muldiv 154 "$ux" 4)))
top=$((Y + $(muldiv 46 "$uy" 8)))
bottom=$((Y + $(muldiv 60 "$uy" 8)))

check_cursors() {
  local expected=("$@") got i=0
  local points=(
    "$left $top"                    # top-left corner: inside
    "$((right - 1)) $((bottom - 1))" # last pixel: inside
    "$right $top"                   # right edge: outside
    "$left $bottom"                 # bottom edge: outside
    "$((left - 1)) $top"            # left of the link
    "$left $((top - 1))"            # above the link
    "$(((left + right) / 2)) $(((top + bottom) / 2))"  # inside
    "1000 740"                      # far outside the dialog in one move
    "$(((left + right) / 2)) $(((top + bottom) / 2))"  # back inside
    "$((X + 5)) $((Y + 5))"         # inside the dialog, off the link
  )
  while read -r got; do
    local want=${expected[$i]}
    [ "$got" = "${!want}" ] || fail "cursor at ${points[$i]}: $got, expected $want"
    i=$((i + 1))
  done < <("$probe" cursor-at ${points[@]})
  expect_eq "$i" "${#expected[@]}" "cursor readings"
}
check_cursors hand hand arrow arrow arrow arrow hand arrow hand arrow

# A click opens the page and the dialog stays; a second click opens it again.
xdotool mousemove $(((left + right) / 2)) $(((top + bottom) / 2)) click 1
wait_lines "$opened" 1
xdotool click 1
wait_lines "$opened" 2
# The space bar on the focused link opens it once more.
xdotool key space
wait_lines "$opened" 3
sleep 0.3
expect_eq "$(sort -u "$opened")" "https://tovik.example/download/" "the addresses opened"
window_shown "$dialog" || fail "the dialog closed after the link"
app_running || fail "tovik-setup ended after the link"
check_cursors hand hand arrow arrow arrow arrow hand arrow hand arrow

xdotool mousemove 5 5
xdotool key Return
wait_exit
expect_eq "$exit_status" 2 "exit status after Enter"
expect_eq "$(wc -l <"$opened")" 3 "pages opened"

# The dialog's own codes.
for way in enter escape close; do
  start_app "$harness" missing https://tovik.example/download/
  wait_window host-missing
  case $way in
    enter) xdotool key Return; want=1 ;;
    escape) xdotool key Escape; want=2 ;;
    close) "$probe" close "$window"; want=2 ;;
  esac
  wait_exit
  expect_eq "$exit_status" $want "dialog code after $way"
done
echo PASS
