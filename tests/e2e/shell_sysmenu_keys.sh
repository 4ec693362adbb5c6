#!/usr/bin/env bash
# The keys that open the system menu (Alt+Space, F10, the Menu key), from each control that takes
# the focus: A then chooses About, whose OK button takes the focus; Enter closes it and the focus
# is back where it was. The same keys with Shift or Ctrl (or the Menu key with Alt) open nothing:
# the A that follows stays with the control.
source "$(dirname "$0")/lib.sh"
cv_tmpdir
echo one >"$TMP/ONE.TXT"

# focus key | the control it gives the focus
places="Alt+F|EDITWND
Alt+L|HOWMANYWND
Alt+I|FOUNDWND"
while IFS='|' read -r to where; do
  for menu_key in Alt+Space F10 Menu Shift+F10 Ctrl+F10 Shift+Menu Ctrl+Menu Alt+Menu; do
    case $menu_key in
      Alt+Space|F10|Menu) opens=yes ;;
      *) opens=no ;;
    esac
    if [ $opens = yes ]; then
      cv_drive "drives C=$TMP
key $to
key $menu_key
key A
print focus
key Enter
print focus"
      want="focus: other: BUTTON &OK
focus: $where
end: running"
    else
      cv_drive "drives C=$TMP
key $to
key $menu_key
key A
print focus"
      want="focus: $where
end: running"
    fi
    cv_expect_status 3
    [ "$CV_OUT" = "$want" ] || cv_fail "$menu_key with the focus in $where"
  done
done <<<"$places"
echo "ok $CV_NAME"
