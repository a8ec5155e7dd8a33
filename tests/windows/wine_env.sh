# Sourced by the Windows tests: the Wine they run under, quiet, offline and
# in the prefix of the build (WINEPREFIX, made by wine_prefix.sh).
#   . wine_env.sh PREFIX
export WINEPREFIX=$1
export WINEDEBUG=-all
# No download prompts for .NET and the HTML engine, which nothing here uses;
# no menu entries or file types of the Linux desktop made from the
# prefix's Start menu and associations (winemenubuilder).
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
