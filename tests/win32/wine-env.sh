# Sourced by the scripts that run Windows programs under Wine: the prefix,
# the locale and the quiet settings that every run shares.
#
# The prefix is the build tree's own (TOVIK_WINE_PREFIX, else
# <build-win>/wine-prefix), so that tests never touch the user's ~/.wine.
# With LC_ALL=ja_JP.UTF-8, Wine's ANSI code page is 932, as on a Japanese
# Windows; glibc must have that locale, or Japanese file names fail.
#
# TOVIK_WINE_VARIANT chooses another Windows, each in a prefix of its own
# beside the Japanese one (tests/win32/wine-prefix makes it):
#   latin   an ANSI code page other than 932 (C.UTF-8 gives 1252), as on an
#           English or European Windows;
#   dpi144  the Japanese Windows at 144 DPI (150 %).
# The code page and DPI that the variant stands for are passed on to the
# programs (TOVIK_EXPECTED_CODE_PAGE, TOVIK_EXPECTED_DPI), which check them.
wine_env() {  # wine_env BUILD_DIR
  local folder=wine-prefix
  export LC_ALL=ja_JP.UTF-8
  export TOVIK_EXPECTED_CODE_PAGE=932 TOVIK_EXPECTED_DPI=96
  case ${TOVIK_WINE_VARIANT:-} in
    "") ;;
    latin)
      folder=wine-prefix-latin
      LC_ALL=C.UTF-8
      TOVIK_EXPECTED_CODE_PAGE=1252
      ;;
    dpi144)
      folder=wine-prefix-dpi144
      TOVIK_EXPECTED_DPI=144
      ;;
    *)
      echo "wine_env: unknown TOVIK_WINE_VARIANT \"$TOVIK_WINE_VARIANT\" (latin, dpi144)" >&2
      return 1
      ;;
  esac
  export WINEPREFIX=${TOVIK_WINE_PREFIX:-$1/$folder}
  export WINEDEBUG=-all
  # No Mono or Gecko: the installer needs neither, and Wine would offer to
  # download them.
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export WINEARCH=win64
}
