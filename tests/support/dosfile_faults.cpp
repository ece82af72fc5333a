// The system's file services with faults injected on request.
#include "support/dosfile_faults.h"

#include <cerrno>

#include "platform/posix/dosfile_services.h"

namespace dosfile {
namespace {

constexpr int kOps = static_cast<int>(Op::count);

struct Fault {
  bool armed;
  int nth;    // first failing call, counted from the injection
  int times;  // failing calls from the nth on; < 0: all of them
  int err;
  int seen;  // calls since the injection
};

Fault g_fault[kOps];
int g_calls[kOps];
int g_faults_hit = 0;

// Counts a call of op; true (with the error set) when an injected fault
// fires.
bool faulted(Op op) {
  const int i = static_cast<int>(op);
  ++g_calls[i];
  Fault& f = g_fault[i];
  if (!f.armed) return false;
  const int k = ++f.seen;
  if (k < f.nth || (f.times >= 0 && k >= f.nth + f.times)) return false;
  ++g_faults_hit;
  errno = f.err;
  set_last_error(f.err);
  return true;
}

const Services& sys() {
  return system_services();
}

int f_open_rw(const char* p) {
  return faulted(Op::open) ? -1 : sys().open_rw(p);
}
int f_open_read(const char* p) {
  return faulted(Op::open) ? -1 : sys().open_read(p);
}
int f_create(const char* p) {
  return faulted(Op::create) ? -1 : sys().create(p);
}
int f_create_new(const char* p, bool o) {
  return faulted(Op::create_new) ? -1 : sys().create_new(p, o);
}
int f_read(int h, void* b, unsigned n) {
  return faulted(Op::read) ? -1 : sys().read(h, b, n);
}
int f_write(int h, const void* b, unsigned n) {
  if (!faulted(Op::write)) return sys().write(h, b, n);
  const int err = g_fault[static_cast<int>(Op::write)].err;
  const int done = n / 2 > 0 ? sys().write(h, b, n / 2) : 0;
  set_last_error(err);
  return done < 0 ? -1 : done;
}
int f_rewind(int h) {
  return faulted(Op::rewind) ? -1 : sys().rewind(h);
}
int f_truncate(int h) {
  return faulted(Op::truncate) ? -1 : sys().truncate_here(h);
}
int f_sync(int h) {
  return faulted(Op::sync) ? -1 : sys().sync(h);
}
int f_rename(const char* a, const char* b) {
  return faulted(Op::rename) ? -1 : sys().rename(a, b);
}

const Services kFaulty = {
    f_open_rw,
    f_open_read,
    f_create,
    f_create_new,
    f_read,
    f_write,
    f_rewind,
    f_truncate,
    f_sync,
    system_services().size,
    system_services().close,
    system_services().writable,
    system_services().copy_attributes,
    system_services().exists,
    f_rename,
    system_services().unlink,
    system_services().sync_dir,
    system_services().same_file,
    system_services().check_copy,
    system_services().open_copy,
    system_services().lock,
    system_services().unlock,
};

// In place from the start of every program that links this file.
const bool g_installed = (use_services(&kFaulty), true);

}  // namespace

void inject_fault(Op op, int nth_call, int err, int times) {
  g_fault[static_cast<int>(op)] = Fault{true, nth_call, times, err, 0};
}

void clear_faults() {
  for (int i = 0; i < kOps; ++i) {
    g_fault[i] = Fault{};
    g_calls[i] = 0;
  }
  g_faults_hit = 0;
}

int faults_hit() {
  return g_installed ? g_faults_hit : 0;
}

int calls(Op op) {
  return g_calls[static_cast<int>(op)];
}

}  // namespace dosfile
