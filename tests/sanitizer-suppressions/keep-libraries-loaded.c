/* Linked into every executable of an ASan build. Mesa unloads its GL driver when a display
 * closes, and LeakSanitizer, which looks only at exit, then finds the driver's one-time
 * allocations with nothing left pointing at them and no readable stack. Keeping every library
 * that was opened loaded until exit leaves them reachable, so only real leaks remain. */
#include <dlfcn.h>

int dlclose(void* handle)
{
    (void)handle;
    return 0;
}
