# The rooms of src/, one CMake library each (qv_ROOM), from the bottom up: a room links only rooms
# before it here. The build adds them in this order (src/CMakeLists.txt) and the layering test
# (tests/Layering.cmake) checks every link and include against it.
set(QV_ROOMS
    dispatch
    platform
    posix
    ui
    sim
    tracking
    model
    launcher
    tiling
    previews
    switcher
    bar_views
    bar
    settings
    app
    scenario)
# The backends stand behind platform/'s interfaces. Only another backend, or the room that picks the
# backend for the program, links one: the system knows the platform by its interfaces alone.
set(QV_BACKENDS posix sim)
set(QV_BACKEND_PICKERS scenario)
