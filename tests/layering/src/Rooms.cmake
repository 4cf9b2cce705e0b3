# The rooms of the planted tree, from the bottom up.
set(QV_ROOMS low back high top)
set(QV_BACKENDS back)
set(QV_BACKEND_PICKERS top)
