# Sourced by the scripts that run Windows programs under Wine: the prefix,
# the locale and the quiet settings that every run shares.
#
# The prefix is the build tree's own (TOVIK_WINE_PREFIX, else
# <build-win>/wine-prefix), so that tests never touch the user's ~/.wine.
# With LC_ALL=ja_JP.UTF-8, Wine's ANSI code page is 932, as on a Japanese
# Windows; glibc must have that locale, or Japanese file names fail.
wine_env() {  # wine_env BUILD_DIR
  export WINEPREFIX=${TOVIK_WINE_PREFIX:-$1/wine-prefix}
  export WINEDEBUG=-all
  export LC_ALL=ja_JP.UTF-8
  # No Mono or Gecko: the installer needs neither, and Wine would offer to
  # download them.
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export WINEARCH=win64
}
