// A stranger inside the program's process, for the tests that prove the program's locks on the
// firm's file: loaded into the program before its own code (LD_PRELOAD), it opens and closes the
// database's files over and over from a thread of its own, as a file dialog telling the files'
// types did, or a reader handed one of them. Closing a descriptor of a file drops every classic
// record lock the process holds on it; the locks the program takes must survive it.
//
// TORVANE_STRANGER_FOLDER names the data folder; without it the library does nothing. Only the C
// library is used, so that it runs beside whatever the program loads.

#include <fcntl.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <string>

namespace {

const char* const kFirmFiles[] = {"/quarnel.db", "/quarnel.db-wal", "/quarnel.db-shm", "/quarnel.db-journal"};

void* openAndCloseForever(void* folder) {
    const std::string base(static_cast<const char*>(folder));
    const timespec pause{0, 5 * 1000 * 1000};
    for (;;) {
        for (const char* name : kFirmFiles) {
            const int fd = ::open((base + name).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
            if (fd >= 0) {
                char first[64];
                (void)!::read(fd, first, sizeof first); // as a dialog reads the first bytes to tell a type
                ::close(fd);
            }
        }
        ::nanosleep(&pause, nullptr);
    }
    return nullptr;
}

__attribute__((constructor)) void comeIn() {
    const char* folder = ::getenv("TORVANE_STRANGER_FOLDER");
    if (!folder || !*folder) return;
    pthread_t thread;
    if (::pthread_create(&thread, nullptr, &openAndCloseForever, ::strdup(folder)) == 0)
        ::pthread_detach(thread);
}

} // namespace
