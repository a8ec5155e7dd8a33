# Sourced by the Windows tests: the Wine they run under, quiet, offline and
# in the prefix of the build (WINEPREFIX, made by wine_prefix.sh).
#   . wine_env.sh PREFIX
export WINEPREFIX=$1
export WINEDEBUG=-all
# No download prompts for .NET and the HTML engine, which nothing here uses.
export WINEDLLOVERRIDES="mscoree,mshtml="
