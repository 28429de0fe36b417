#!/usr/bin/env bash
# Every control of both dialogs at the position and size that the layout
# gives in dialog units, whatever the theme would make of it; the pictures at
# their own size from their positions.
source "$(dirname "$0")/lib.sh"
start_x
make_sandbox nohost

muldiv() { echo $((($1 * $2 * 2 + $3) / ($3 * 2))); }
# rect KIND X Y W H: the control's line as the harness prints it.
rect() {
  local left top
  left=$(muldiv "$2" "$ux" 4)
  top=$(muldiv "$3" "$uy" 8)
  echo "$1 $left $top $(($(muldiv $(($2 + $4)) "$ux" 4) - left)) $(($(muldiv $(($3 + $5)) "$uy" 8) - top))"
}
picture() { echo "GtkDrawingArea $(muldiv "$1" "$ux" 4) $(muldiv "$2" "$uy" 8) $3 $4"; }

read -r _ ux uy < <("$harness" units | grep '^install ')
expected=$(
  echo "client $(muldiv 167 "$ux" 4) $(muldiv 100 "$uy" 8)"
  rect GtkButton 60 53 46 16
  rect GtkDrawingArea 49 22 112 19
  rect GtkDrawingArea 3 90 114 8
  rect GtkDrawingArea 49 11 112 8
  picture 117 84 83 21
  picture 12 11 50 50
)
got=$("$harness" layout install | grep -v '^code' || true)
expect_eq "$(sort <<<"$got")" "$(sort <<<"$expected")" "installer dialog layout"

read -r _ ux uy < <("$harness" units | grep '^host-missing ')
expected=$(
  echo "client $(muldiv 195 "$ux" 4) $(muldiv 92 "$uy" 8)"
  rect GtkDrawingArea 51 10 131 26
  rect GtkButton 41 46 113 14
  picture 138 77 83 21
  picture 11 10 50 50
  rect GtkDrawingArea 3 83 134 9
)
got=$("$harness" layout missing | grep -v '^code' || true)
expect_eq "$(sort <<<"$got")" "$(sort <<<"$expected")" "host-missing dialog layout"
echo PASS
