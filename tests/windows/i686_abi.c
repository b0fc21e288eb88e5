/* What only the 32-bit DLL can get wrong: how a 32-bit Windows caller sees the library. The DLL
 * is loaded by name and every export is reached through GetProcAddress, as programs built with
 * other compilers reach it. Checked, one table row each:
 *   - the records' sizes and field offsets, as the DLL itself writes them (operator= into a
 *     record with guard bytes around it);
 *   - the records' operator= under both exported names, called from C with thiscall (this in
 *     ECX, the callee takes its argument off the stack), returning this;
 *   - every C export, found in the DLL's own export table, called with the C convention: the
 *     callee leaves the stack as it found it (a __stdcall function would take its arguments
 *     off) and keeps EBX, ESI, EDI and EBP. All arguments are zero, which every export refuses
 *     before it touches a link, so each call is safe and returns a refusal.
 * A row that calls a __stdcall function of this program shows that the stack check sees a
 * callee that cleans up. */
#if !defined(_WIN32) || !defined(__i386__)
#error "this program checks the 32-bit x86 Windows calling conventions"
#endif

#include <quennet/quennet.h>

#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

static int failures = 0;

static void check(int ok, const char* what, const char* detail) {
  if (!ok) {
    fprintf(stderr, "FAILED %s: %s\n", what, detail);
    ++failures;
  }
}

/* ---- A call with its registers and stack watched ------------------------------------------- */

/* Written by probe_call below: the stack pointer just before the call and just after it, the
 * callee-saved registers after it (they held the SAVED_* values before) and EAX. */
unsigned long probe_esp_before, probe_esp_after, probe_ebx, probe_esi, probe_edi, probe_ebp, probe_eax, probe_frame;
#define SAVED_EBX 0x5EB10001UL
#define SAVED_ESI 0x5EB10002UL
#define SAVED_EDI 0x5EB10003UL
#define SAVED_EBP 0x5EB10004UL

/* probe_call(function, ecx, words, args): pushes args[0..words) as a caller pushes arguments,
 * loads ECX (this, for thiscall), fills the callee-saved registers with known values, calls,
 * records what the callee left, and restores its own frame whatever the callee did. */
unsigned long probe_call(const void* function, const void* ecx, unsigned long words, const unsigned long* args);
__asm__(
    ".text\n"
    ".globl _probe_call\n"
    "_probe_call:\n"
    "  pushl %ebp\n"
    "  movl %esp, %ebp\n"
    "  pushl %ebx\n"
    "  pushl %esi\n"
    "  pushl %edi\n"
    "  movl 16(%ebp), %ecx\n"
    "  movl 20(%ebp), %edx\n"
    "1:\n"
    "  testl %ecx, %ecx\n"
    "  jz 2f\n"
    "  pushl -4(%edx,%ecx,4)\n"
    "  decl %ecx\n"
    "  jmp 1b\n"
    "2:\n"
    "  movl 8(%ebp), %eax\n"
    "  movl 12(%ebp), %ecx\n"
    "  movl %ebp, _probe_frame\n"
    "  movl %esp, _probe_esp_before\n"
    "  movl $0x5EB10001, %ebx\n"
    "  movl $0x5EB10002, %esi\n"
    "  movl $0x5EB10003, %edi\n"
    "  movl $0x5EB10004, %ebp\n"
    "  call *%eax\n"
    "  movl %esp, _probe_esp_after\n"
    "  movl %ebx, _probe_ebx\n"
    "  movl %esi, _probe_esi\n"
    "  movl %edi, _probe_edi\n"
    "  movl %ebp, _probe_ebp\n"
    "  movl %eax, _probe_eax\n"
    "  movl _probe_frame, %ebp\n"
    "  leal -12(%ebp), %esp\n"
    "  popl %edi\n"
    "  popl %esi\n"
    "  popl %ebx\n"
    "  popl %ebp\n"
    "  ret\n");

/* Calls through probe_call; checks that the callee took `popped` bytes off the stack and kept
 * the callee-saved registers. Returns EAX. */
static unsigned long watched_call(const char* what, const void* function, const void* ecx, unsigned long words,
                                  const unsigned long* args, unsigned long popped) {
  char detail[160];
  probe_call(function, ecx, words, args);
  snprintf(detail, sizeof detail, "the callee took %ld bytes off the stack, the convention %lu",
           (long)(probe_esp_after - probe_esp_before), popped);
  check(probe_esp_after - probe_esp_before == popped, what, detail);
  snprintf(detail, sizeof detail, "callee-saved registers changed: ebx %08lx esi %08lx edi %08lx ebp %08lx", probe_ebx,
           probe_esi, probe_edi, probe_ebp);
  check(probe_ebx == SAVED_EBX && probe_esi == SAVED_ESI && probe_edi == SAVED_EDI && probe_ebp == SAVED_EBP, what,
        detail);
  return probe_eax;
}

/* The control: a callee that cleans up its two arguments. */
static int __stdcall stdcall_sum(int a, int b) { return a + b; }

/* A function's address as the probe takes it (C has no cast between the two kinds of pointer). */
static const void* address_of_export(HMODULE dll, const char* name) {
  FARPROC function = GetProcAddress(dll, name);
  const void* address;
  memcpy(&address, &function, sizeof address);
  return address;
}

/* ---- The records ---------------------------------------------------------------------------- */

/* A record between guard bytes, so that a write outside its declared size shows. */
#define GUARD 0xC5
struct guarded {
  unsigned char before[8];
  unsigned char record[32]; /* room for a record of the wrong size too: what the DLL writes beyond shows */
  unsigned char after[8];
};

struct record_case {
  const char* export_name;
  size_t size;                 /* as a 32-bit Windows caller declares it */
  size_t field_offsets[7];     /* of its fields, in order */
  size_t fields;
  size_t field_size;
};

static const struct record_case record_cases[] = {
    {"??4ReaderTime@@QAEAAU0@ABU0@@Z", 7, {0, 1, 2, 3, 4, 5, 6}, 7, 1},
    {"_ZN10ReaderTimeaSERKS_", 7, {0, 1, 2, 3, 4, 5, 6}, 7, 1},
    /* hComSocket: a serial HANDLE and a SOCKET, 32 bits each. */
    {"??4hComSocket@@QAEAAU0@ABU0@@Z", 8, {0, 4}, 2, 4},
    {"_ZN10hComSocketaSERKS_", 8, {0, 4}, 2, 4},
};

static void check_layout_as_declared(void) {
  check(sizeof(QuennetHandle) == 4, "QuennetHandle", "not 32 bits wide");
  check(sizeof(ReaderTime) == 7 && offsetof(ReaderTime, first) == 0 && offsetof(ReaderTime, seventh) == 6,
        "ReaderTime", "not seven bytes in order");
  check(sizeof(hComSocket) == 8 && offsetof(hComSocket, hCom) == 0 && offsetof(hComSocket, sock) == 4, "hComSocket",
        "not two 32-bit handles");
}

/* operator= of one record, as the DLL exports it: thiscall from C, then through the probe. GCC
 * warns that C has no member functions, and applies the convention all the same (this in ECX,
 * the callee takes the argument off the stack). */
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
typedef void* (__attribute__((thiscall)) * assign_function)(void* self, const void* other);
#pragma GCC diagnostic pop

static void check_record_assignment(HMODULE dll, const struct record_case* row) {
  const void* function = address_of_export(dll, row->export_name);
  struct guarded dest, source;
  unsigned long arg;
  size_t i, f;
  void* returned;
  check(function != NULL, row->export_name, "not exported");
  check(row->size <= sizeof dest.record, row->export_name, "declared larger than this check holds");
  if (function == NULL || row->size > sizeof dest.record) return;

  for (i = 0; i < 2; ++i) {
    unsigned char want[sizeof dest.record];
    memset(&dest, GUARD, sizeof dest);
    memset(&source, 0, sizeof source);
    /* Every byte of the source distinct, so that a field copied to the wrong place shows. */
    for (f = 0; f < row->size; ++f) source.record[f] = (unsigned char)(0x11 * (f + 1) + i);
    memcpy(want, source.record, row->size);
    if (i == 0) {
      assign_function assign;
      memcpy(&assign, &function, sizeof assign);
      returned = assign(dest.record, source.record);
    } else {
      arg = (unsigned long)(size_t)source.record;
      returned = (void*)(size_t)watched_call(row->export_name, function, dest.record, 1, &arg, 4);
    }
    check(returned == dest.record, row->export_name, "did not return this");
    for (f = 0; f < row->fields; ++f) {
      const size_t at = row->field_offsets[f];
      check(memcmp(dest.record + at, want + at, row->field_size) == 0, row->export_name, "a field not copied in place");
    }
    for (f = 0; f < sizeof dest.before; ++f) check(dest.before[f] == GUARD, row->export_name, "wrote before the record");
    for (f = row->size; f < sizeof dest.record; ++f)
      check(dest.record[f] == GUARD, row->export_name, "wrote past the record's size");
    for (f = 0; f < sizeof dest.after; ++f) check(dest.after[f] == GUARD, row->export_name, "wrote after the record");
  }
}

/* ---- Every C export ------------------------------------------------------------------------- */

static int is_record_operator(const char* name) {
  size_t i;
  for (i = 0; i < sizeof record_cases / sizeof record_cases[0]; ++i)
    if (strcmp(record_cases[i].export_name, name) == 0) return 1;
  return 0;
}

/* Each C export with 16 zero words of arguments: more than any takes (a __cdecl callee ignores
 * the rest, a __stdcall one would take its own off). */
static void check_c_exports(HMODULE dll) {
  static const unsigned long zeros[16];
  const unsigned char* base = (const unsigned char*)dll;
  const IMAGE_NT_HEADERS* nt = (const IMAGE_NT_HEADERS*)(base + ((const IMAGE_DOS_HEADER*)base)->e_lfanew);
  const IMAGE_DATA_DIRECTORY* dir = &nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  const IMAGE_EXPORT_DIRECTORY* exports = (const IMAGE_EXPORT_DIRECTORY*)(base + dir->VirtualAddress);
  const DWORD* names = (const DWORD*)(base + exports->AddressOfNames);
  DWORD i;
  unsigned called = 0;
  for (i = 0; i < exports->NumberOfNames; ++i) {
    const char* name = (const char*)(base + names[i]);
    const void* function;
    unsigned long result;
    if (is_record_operator(name)) continue;
    function = address_of_export(dll, name);
    check(function != NULL, name, "listed but not found");
    if (function == NULL) continue;
    result = watched_call(name, function, NULL, 16, zeros, 0);
    if (strcmp(name, "Quennet_ResultText") == 0) {
      check(result != 0 && strlen((const char*)(size_t)result) > 0, name, "no text for result 0");
    } else {
      char detail[64];
      snprintf(detail, sizeof detail, "returned %ld for all-zero arguments", (long)result);
      check((long)result != QUENNET_OK, name, detail);
    }
    ++called;
  }
  printf("%u C exports called\n", called);
  /* As many as the export list that the build checks the DLL against names. */
  check(called == QUENNET_C_EXPORTS, "the export table", "not the C exports of the checked list");
}

int main(void) {
  HMODULE dll = LoadLibraryA("quennet.dll");
  size_t i;
  unsigned long args[2] = {2, 3};
  int(__stdcall * control)(int, int) = stdcall_sum;
  const void* control_address;
  memcpy(&control_address, &control, sizeof control_address);
  if (dll == NULL) {
    fprintf(stderr, "quennet.dll does not load (error %lu)\n", GetLastError());
    return 1;
  }
  check(watched_call("the control", control_address, NULL, 2, args, 8) == 5, "the control",
        "a __stdcall callee's result");
  check_layout_as_declared();
  for (i = 0; i < sizeof record_cases / sizeof record_cases[0]; ++i) check_record_assignment(dll, &record_cases[i]);
  check_c_exports(dll);
  FreeLibrary(dll);
  if (failures == 0) printf("all checks passed\n");
  return failures == 0 ? 0 : 1;
}
