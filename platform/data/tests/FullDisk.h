/*
 * Puts a pass-through SQLite VFS in front of the default one and makes it the default while a
 * FullDisk lives. Opening a file builds a wrapper handle with the system's own handle behind it,
 * and calls on the wrapper are handed on to that handle. Only the write and truncate paths look at
 * the shared full flag, compare the end they would reach with the file's present size, and count
 * what they refuse. The state is static because SQLite's callbacks are plain functions with no
 * object of this class to work on.
 */
#pragma once
// A disk that fills up, for the connections a test's process opens after it: the engine's own files
// go through a layer over the system's (made the default), which, while the disk is full, refuses
// every write that would make a file longer as the system refuses one with no room left (ENOSPC:
// SQLite's SQLITE_FULL), and lets through what rewrites the room a file already has. Every
// connection opened before it stands, and any left open after it goes, would outlive the layer: a
// test makes it before its firm and lets it go after.

#include <sqlite3.h>

#include <atomic>
#include <cstring>

class FullDisk {
public:
    FullDisk() {
        real() = sqlite3_vfs_find(nullptr);
        sqlite3_vfs& v = layer();
        // The copy keeps the system's version, path limit and application data. The methods set
        // below replace the copied ones so that the system's code is handed its own VFS object,
        // not this copy.
        v = *real();
        v.zName = "torvane-disco-lleno";
        // SQLite allocates this many bytes for each file, so one block holds the wrapper and the
        // system's handle. With a 16-byte File and a system handle of 120 bytes it would be 136,
        // the system's part starting at byte 16.
        v.szOsFile = int(sizeof(File)) + real()->szOsFile;
        v.pNext = nullptr;
        v.xOpen = &open;
        v.xDelete = [](sqlite3_vfs*, const char* name, int sync) {
            return real()->xDelete(real(), name, sync);
        };
        v.xAccess = [](sqlite3_vfs*, const char* name, int flags, int* out) {
            return real()->xAccess(real(), name, flags, out);
        };
        v.xFullPathname = [](sqlite3_vfs*, const char* name, int n, char* out) {
            return real()->xFullPathname(real(), name, n, out);
        };
        v.xDlOpen = [](sqlite3_vfs*, const char* name) { return real()->xDlOpen(real(), name); };
        v.xDlError = [](sqlite3_vfs*, int n, char* out) { real()->xDlError(real(), n, out); };
        v.xDlSym = [](sqlite3_vfs*, void* handle, const char* name) {
            return real()->xDlSym(real(), handle, name);
        };
        v.xDlClose = [](sqlite3_vfs*, void* handle) { real()->xDlClose(real(), handle); };
        v.xRandomness = [](sqlite3_vfs*, int n, char* out) { return real()->xRandomness(real(), n, out); };
        v.xSleep = [](sqlite3_vfs*, int micro) { return real()->xSleep(real(), micro); };
        v.xCurrentTime = [](sqlite3_vfs*, double* now) { return real()->xCurrentTime(real(), now); };
        v.xGetLastError = [](sqlite3_vfs*, int n, char* out) {
            return real()->xGetLastError(real(), n, out);
        };
        v.xCurrentTimeInt64 = [](sqlite3_vfs*, sqlite3_int64* now) {
            return real()->xCurrentTimeInt64(real(), now);
        };
        v.xSetSystemCall = [](sqlite3_vfs*, const char* name, sqlite3_syscall_ptr call) {
            return real()->xSetSystemCall(real(), name, call);
        };
        v.xGetSystemCall = [](sqlite3_vfs*, const char* name) {
            return real()->xGetSystemCall(real(), name);
        };
        v.xNextSystemCall = [](sqlite3_vfs*, const char* name) {
            return real()->xNextSystemCall(real(), name);
        };
        // The 1 makes it the default, so connections that name no VFS open their files through it.
        sqlite3_vfs_register(&v, 1);
    }
    ~FullDisk() {
        sqlite3_vfs_unregister(&layer());
        // Registering the system's VFS again with 1 makes it the default once more, whatever
        // others are registered.
        sqlite3_vfs_register(real(), 1);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    // From now on the disk has no room (true) or room again (false).
    static void fill(bool full) { full_() = full; }
    // The writes refused since the layer was made.
    static int refused() { return refused_(); }

private:
    struct File {
        // It must stay the first member: SQLite holds a pointer to this base, and of() casts it
        // back to the whole File.
        sqlite3_file base;
        sqlite3_file* real;
    };
    static sqlite3_vfs*& real() {
        static sqlite3_vfs* vfs = nullptr;
        return vfs;
    }
    static sqlite3_vfs& layer() {
        static sqlite3_vfs vfs{};
        return vfs;
    }
    // Atomic, since a test may switch it on one thread while connections write on others.
    static std::atomic<bool>& full_() {
        static std::atomic<bool> full{false};
        return full;
    }
    static std::atomic<int>& refused_() {
        static std::atomic<int> count{0};
        return count;
    }
    static sqlite3_file* of(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

    // Refuses by where the write would end, so overwriting still works on a full disk. In a file
    // of 8192 bytes, 4096 bytes at offset 4096 end at 8192 and pass; at offset 8192 they would end
    // at 12288 and are refused whole. When the size cannot be read, the system's write decides.
    static int write(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
        sqlite3_file* r = of(f);
        sqlite3_int64 size = 0;
        if (full_() && r->pMethods->xFileSize(r, &size) == SQLITE_OK && offset + amount > size) {
            ++refused_();
            return SQLITE_FULL;
        }
        return r->pMethods->xWrite(r, data, amount, offset);
    }
    // Truncating can also lengthen a file, and only that is refused; cutting it or keeping its
    // size passes even when full.
    static int truncate(sqlite3_file* f, sqlite3_int64 size) {
        sqlite3_file* r = of(f);
        sqlite3_int64 now = 0;
        if (full_() && r->pMethods->xFileSize(r, &now) == SQLITE_OK && size > now) {
            ++refused_();
            return SQLITE_FULL;
        }
        return r->pMethods->xTruncate(r, size);
    }

    static const sqlite3_io_methods* methods() {
        // The entries are positional and must keep the order of sqlite3_io_methods. Version 3
        // tells SQLite that the shared memory methods and the fetch pair are present.
        static const sqlite3_io_methods m = {
            3,
            [](sqlite3_file* f) {
                sqlite3_file* r = of(f);
                const int rc = r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
                // A null method table marks the handle as closed to SQLite.
                f->pMethods = nullptr;
                return rc;
            },
            [](sqlite3_file* f, void* out, int n, sqlite3_int64 at) {
                return of(f)->pMethods->xRead(of(f), out, n, at);
            },
            &write,
            &truncate,
            [](sqlite3_file* f, int flags) { return of(f)->pMethods->xSync(of(f), flags); },
            [](sqlite3_file* f, sqlite3_int64* size) { return of(f)->pMethods->xFileSize(of(f), size); },
            [](sqlite3_file* f, int lock) { return of(f)->pMethods->xLock(of(f), lock); },
            [](sqlite3_file* f, int lock) { return of(f)->pMethods->xUnlock(of(f), lock); },
            [](sqlite3_file* f, int* out) { return of(f)->pMethods->xCheckReservedLock(of(f), out); },
            [](sqlite3_file* f, int op, void* arg) { return of(f)->pMethods->xFileControl(of(f), op, arg); },
            [](sqlite3_file* f) { return of(f)->pMethods->xSectorSize(of(f)); },
            [](sqlite3_file* f) { return of(f)->pMethods->xDeviceCharacteristics(of(f)); },
            [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
                return of(f)->pMethods->xShmMap(of(f), page, size, extend, out);
            },
            [](sqlite3_file* f, int offset, int n, int flags) {
                return of(f)->pMethods->xShmLock(of(f), offset, n, flags);
            },
            [](sqlite3_file* f) { of(f)->pMethods->xShmBarrier(of(f)); },
            [](sqlite3_file* f, int remove) { return of(f)->pMethods->xShmUnmap(of(f), remove); },
            [](sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
                return of(f)->pMethods->xFetch(of(f), at, n, out);
            },
            [](sqlite3_file* f, sqlite3_int64 at, void* page) {
                return of(f)->pMethods->xUnfetch(of(f), at, page);
            },
        };
        return &m;
    }

    static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
        auto* file = reinterpret_cast<File*>(f);
        file->real = reinterpret_cast<sqlite3_file*>(file + 1);
        // Zeroed so that pMethods reads as null below if the system's open fails before setting
        // it.
        std::memset(file->real, 0, std::size_t(real()->szOsFile));
        const int rc = real()->xOpen(real(), name, file->real, flags, outFlags);
        // SQLite closes a file whose pMethods is set even when its open failed, so the wrapper's
        // table is set exactly when the system's is, and the system's handle then gets its close
        // too.
        file->base.pMethods = file->real->pMethods ? methods() : nullptr;
        return rc;
    }
};
