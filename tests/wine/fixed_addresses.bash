# Sourced first by every script that runs Wine for the tests: the script runs again with the kernel's
# address randomisation off, for itself and for every process it starts (Wine's server and services
# included).
#
# Debian's Wine starts without its preloader, the part that keeps the addresses Wine must have free
# before anything else is loaded. With randomisation the loader's heap now and then lands on the page
# of Wine's shared user data (0x7ffe0000), and Wine ends at once with status 1, saying nothing while
# its error messages are off ("failed to map the shared user data" otherwise): about one start in
# 2,500 here, so a Windows test stage of some 340 starts failed a test for no fault of the program one
# time in ten. Without randomisation every start lays its memory out the same way, far from there.
# Where the kernel refuses to turn it off (some containers do), the script goes on as it is.
glimmora_personality=$(cat /proc/self/personality 2>/dev/null)
if (((16#${glimmora_personality:-0} & 0x40000) == 0)) && [ -z "${GLIMMORA_FIXED_ADDRESSES:-}" ] &&
  setarch -R true 2>/dev/null; then
  export GLIMMORA_FIXED_ADDRESSES=1
  exec setarch -R "$BASH" "$0" "$@"
fi
