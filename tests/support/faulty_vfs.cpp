/*
 * Wraps SQLite's default VFS so that file operations fail on demand, steered by one process-wide
 * fault. Register builds the wrapper once; Open then pairs each file with the platform's own file
 * behind it, and later calls on that file arrive through kMethods. Writes, truncations, syncs and
 * growth of the index check the fault at each call, so a FaultScope also acts on databases that
 * are already open. The read-only and no-access faults are looked at in Open alone, so files
 * opened earlier are untouched by them.
 */
#include "faulty_vfs.hpp"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

namespace testsupport {
namespace {

// Atomic, so a test can change the fault while another thread is inside SQLite.
std::atomic<StoreFault> g_fault{StoreFault::None};
sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_vfs{};

// SQLite sees only a sqlite3_file pointer and the functions here cast it back, so `base` has to
// stay the first member.
struct FaultyFile {
  sqlite3_file base;
  sqlite3_file* real;  // placed right after this struct
  const char* name;    // SQLite keeps it until the close; null for temporary files
};

sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<FaultyFile*>(f)->real; }

// As the platform's VFS does, a failing call leaves its errno behind for
// xGetLastError (sqlite3_system_errno).
int Failed(int rc, int error) {
  errno = error;
  return rc;
}

// SQLITE_OK is zero, so callers go on to the real file when no write fault is set. The open-time
// faults land in the default case too.
int WriteFault() {
  switch (g_fault.load()) {
    case StoreFault::DiskFull: return Failed(SQLITE_FULL, ENOSPC);
    case StoreFault::IoError: return Failed(SQLITE_IOERR_WRITE, EIO);
    default: return SQLITE_OK;
  }
}

// Passed on whatever the fault is, so the real file's handle is released. The memory of both
// structs belongs to SQLite.
int Close(sqlite3_file* f) {
  int rc = Real(f)->pMethods->xClose(Real(f));
  f->pMethods = nullptr;
  return rc;
}
int Read(sqlite3_file* f, void* buf, int n, sqlite3_int64 off) { return Real(f)->pMethods->xRead(Real(f), buf, n, off); }
int Write(sqlite3_file* f, const void* buf, int n, sqlite3_int64 off) {
  if (int rc = WriteFault()) return rc;
  return Real(f)->pMethods->xWrite(Real(f), buf, n, off);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
  if (int rc = WriteFault()) return rc;
  return Real(f)->pMethods->xTruncate(Real(f), size);
}
int Sync(sqlite3_file* f, int flags) {
  // WriteFault names a failed write, so the I/O error is renamed to the sync's own code; errno
  // keeps the EIO it set.
  if (int rc = WriteFault()) return rc == SQLITE_FULL ? SQLITE_FULL : SQLITE_IOERR_FSYNC;
  return Real(f)->pMethods->xSync(Real(f), flags);
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); }
int Lock(sqlite3_file* f, int level) { return Real(f)->pMethods->xLock(Real(f), level); }
int Unlock(sqlite3_file* f, int level) { return Real(f)->pMethods->xUnlock(Real(f), level); }
int CheckReservedLock(sqlite3_file* f, int* out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); }
int FileControl(sqlite3_file* f, int op, void* arg) { return Real(f)->pMethods->xFileControl(Real(f), op, arg); }
int SectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int DeviceCharacteristics(sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); }
// A full disk also refuses to grow the index file (-shm) beside the log:
// SQLite calls that an I/O error, and the errno says ENOSPC. A connection
// opened on a full disk meets it first (the index is made at the first read
// of a database in WAL mode).
int ShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
  const char* name = reinterpret_cast<FaultyFile*>(f)->name;
  // With `extend` zero SQLite only asks for a region that may already exist, so nothing can grow.
  // `name` is null for anything but a main database.
  if (extend && name) {
    const std::string index = std::string(name) + "-shm";
    struct stat st {};
    // Pages count from 0: with 32768-byte pages, page 1 needs (1 + 1) * 32768 = 65536 bytes, so an
    // index of 32768 bytes has to grow. A missing index counts as growing; one that is large
    // enough is mapped even under a fault.
    const sqlite3_int64 needed = static_cast<sqlite3_int64>(page + 1) * size;
    const bool grows = ::stat(index.c_str(), &st) != 0 || st.st_size < needed;
    if (grows && g_fault.load() == StoreFault::DiskFull) return Failed(SQLITE_IOERR_SHMSIZE, ENOSPC);
    if (grows && g_fault.load() == StoreFault::IoError) return Failed(SQLITE_IOERR_SHMSIZE, EIO);
  }
  return Real(f)->pMethods->xShmMap(Real(f), page, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) { return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags); }
void ShmBarrier(sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); }
int ShmUnmap(sqlite3_file* f, int deleteFlag) { return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag); }
// No memory-mapped reads: every read goes through xRead.
int Fetch(sqlite3_file*, sqlite3_int64, int, void** out) {
  *out = nullptr;
  return SQLITE_OK;
}
int Unfetch(sqlite3_file*, sqlite3_int64, void*) { return SQLITE_OK; }

// The entries are positional and must follow the order of sqlite3_io_methods. Version 3 tells
// SQLite that the shared-memory and the fetch methods are both present.
const sqlite3_io_methods kMethods = {3,         Close,       Read,        Write,      Truncate,   Sync,
                                     FileSize,  Lock,        Unlock,      CheckReservedLock,     FileControl,
                                     SectorSize, DeviceCharacteristics, ShmMap, ShmLock,   ShmBarrier,
                                     ShmUnmap,  Fetch,       Unfetch};

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  auto* ff = reinterpret_cast<FaultyFile*>(file);
  // SQLite calls xClose after a failed open if pMethods is set, so it stays null until the real
  // open has succeeded.
  ff->base.pMethods = nullptr;
  // Points at the tail of the same allocation, which szOsFile reserved for the platform's file.
  ff->real = reinterpret_cast<sqlite3_file*>(ff + 1);
  ff->name = (flags & SQLITE_OPEN_MAIN_DB) ? name : nullptr;
  const StoreFault fault = g_fault.load();
  if (fault == StoreFault::NoAccess) return Failed(SQLITE_CANTOPEN, EACCES);
  // Existing files still open in a read-only folder, and so do temporary files, which have no name
  // to check.
  if (fault == StoreFault::ReadOnlyFolder && name && access(name, F_OK) != 0) return Failed(SQLITE_CANTOPEN, EACCES);
  // Only the main database is downgraded; its journal or log opens with the flags SQLite gave. The
  // changed flags go to the real VFS, which reports the read-only result through outFlags.
  if (fault == StoreFault::ReadOnlyFile && (flags & SQLITE_OPEN_MAIN_DB) && (flags & SQLITE_OPEN_READWRITE)) {
    flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
  }
  int rc = g_real->xOpen(g_real, name, ff->real, flags, outFlags);
  if (rc == SQLITE_OK && ff->real->pMethods) ff->base.pMethods = &kMethods;
  return rc;
}

// These forward with g_real in place of the wrapper's own pointer, because the platform's
// functions expect their own sqlite3_vfs. No fault applies to them.
int Delete(sqlite3_vfs*, const char* name, int syncDir) { return g_real->xDelete(g_real, name, syncDir); }
int Access(sqlite3_vfs*, const char* name, int flags, int* out) { return g_real->xAccess(g_real, name, flags, out); }
int FullPathname(sqlite3_vfs*, const char* name, int n, char* out) { return g_real->xFullPathname(g_real, name, n, out); }
void* DlOpen(sqlite3_vfs*, const char* name) { return g_real->xDlOpen(g_real, name); }
void DlError(sqlite3_vfs*, int n, char* out) { g_real->xDlError(g_real, n, out); }
void (*DlSym(sqlite3_vfs*, void* h, const char* sym))(void) { return g_real->xDlSym(g_real, h, sym); }
void DlClose(sqlite3_vfs*, void* h) { g_real->xDlClose(g_real, h); }
int Randomness(sqlite3_vfs*, int n, char* out) { return g_real->xRandomness(g_real, n, out); }
int Sleep(sqlite3_vfs*, int us) { return g_real->xSleep(g_real, us); }
int CurrentTime(sqlite3_vfs*, double* out) { return g_real->xCurrentTime(g_real, out); }
int GetLastError(sqlite3_vfs*, int n, char* out) { return g_real->xGetLastError(g_real, n, out); }
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return g_real->xCurrentTimeInt64(g_real, out); }

void Register() {
  static std::once_flag once;
  std::call_once(once, [] {
    sqlite3_initialize();
    // Looked up once, before the wrapper can become the default. A lookup after MakeDefault would
    // return g_vfs itself, and each forwarded call would recurse without end.
    g_real = sqlite3_vfs_find(nullptr);
    g_vfs.iVersion = 2;
    // SQLite allocates this many bytes per file: our struct and then the platform's. With 8-byte
    // pointers FaultyFile takes 24, so a platform size of 120 would give 144.
    g_vfs.szOsFile = static_cast<int>(sizeof(FaultyFile)) + g_real->szOsFile;
    g_vfs.mxPathname = g_real->mxPathname;
    g_vfs.zName = "faulty";
    g_vfs.xOpen = Open;
    g_vfs.xDelete = Delete;
    g_vfs.xAccess = Access;
    g_vfs.xFullPathname = FullPathname;
    g_vfs.xDlOpen = DlOpen;
    g_vfs.xDlError = DlError;
    g_vfs.xDlSym = DlSym;
    g_vfs.xDlClose = DlClose;
    g_vfs.xRandomness = Randomness;
    g_vfs.xSleep = Sleep;
    g_vfs.xCurrentTime = CurrentTime;
    g_vfs.xGetLastError = GetLastError;
    g_vfs.xCurrentTimeInt64 = CurrentTimeInt64;
    // The 0 leaves the platform's VFS as the default; the wrapper is then reached by name only.
    sqlite3_vfs_register(&g_vfs, 0);
  });
}

}  // namespace

const char* FaultyVfs::Name() {
  Register();
  return g_vfs.zName;
}

// Registering a VFS again is allowed and just moves the default. Connections that are already open
// keep the VFS they were opened with.
void FaultyVfs::MakeDefault() {
  Register();
  sqlite3_vfs_register(&g_vfs, 1);
}

void FaultyVfs::RestoreDefault() {
  // Makes sure g_real is set, even when nothing has used the wrapper yet.
  Register();
  sqlite3_vfs_register(g_real, 1);
}

FaultScope::FaultScope(StoreFault fault) { Set(fault); }
// Goes back to None, not to the fault set before, so the end of an inner scope also clears the
// outer one's.
FaultScope::~FaultScope() { g_fault.store(StoreFault::None); }
void FaultScope::Set(StoreFault fault) { g_fault.store(fault); }

}  // namespace testsupport
