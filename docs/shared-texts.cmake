# What a user reads in several places, said once.  The help (app/shared_texts.h.in), the manual
# page (docs/tamblor.1.in), the package's description (packaging/) and the AppStream data
# (resources/tamblor.metainfo.xml.in) are made from these; the README says the same, and the
# test shared_texts (tests/support/check_texts.cmake) holds all of them to it.  Each text stands
# on lines of its own, wrapped for the help and the package's description.

# What the display needs; the program's own message about a display it cannot read names the
# same depth.
set(TAMBLOR_TEXT_DISPLAY "Tamblor needs an X11 display with TrueColor of 15 bits or more (15, 16, 24
and 30 are tested).")

# What happens under covers and compositors.
set(TAMBLOR_TEXT_COVERS "Covers by other X windows are seen with or without a compositing manager,
under XWayland too; native Wayland windows over Tamblor's window cannot be
seen from X, and under them it goes on sampling.")

# The options (--help, --version), and what each does.
set(TAMBLOR_OPTIONS help version)
set(TAMBLOR_TEXT_OPTION_HELP "show a short help and exit")
set(TAMBLOR_TEXT_OPTION_VERSION "show the version and the licence and exit")
