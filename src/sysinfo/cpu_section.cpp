// The processors of the report: one object from the CPUID of the processor the survey runs on,
// its counts completed from the kernel's topology, copied once per package.
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/sysinfo_linux.h"
#include "sysinfo/cpu_section.h"
#include "sysinfo/hardware_report.h"
#include "sysinfo/survey_log.h"
#include "sysinfo/survey_sources.h"
#include "sysinfo/survey_utils.h"

constexpr const char* CPU_CONTEXT = "cpu_linux";
constexpr const char* CPU_FILE = __FILE__;

// One bit of a CPUID register and the name reported for it. Names appear in the report in row
// order.
struct CpuidFlagTable {
  uint32_t mask;
  const char* name;
};

// Leaf 1, ECX. Bits without a row, such as 11 and 16, get no name but still show in the raw
// features_ecx value.
static const CpuidFlagTable s_leaf1Ecx[] = {
    {1u << 0, "SSE3"},     {1u << 1, "PCLMULQDQ"}, {1u << 2, "DTES64"},  {1u << 3, "MON"},     {1u << 4, "DSCPL"},
    {1u << 5, "VMX"},      {1u << 6, "SMX"},       {1u << 7, "EST"},     {1u << 8, "TM2"},     {1u << 9, "SSSE3"},
    {1u << 10, "CID"},     {1u << 12, "FMA"},      {1u << 13, "CX16"},   {1u << 14, "TPR"},    {1u << 15, "PDCM"},
    {1u << 17, "PCID"},    {1u << 18, "DCA"},      {1u << 19, "SSE4.1"}, {1u << 20, "SSE4.2"}, {1u << 21, "x2APIC"},
    {1u << 22, "MOVBE"},   {1u << 23, "POPCNT"},   {1u << 24, "TSCTMR"}, {1u << 25, "AES"},    {1u << 26, "XSAVE"},
    {1u << 27, "OSXSAVE"}, {1u << 28, "AVX1.0"},   {1u << 29, "F16C"},   {1u << 30, "RDRAND"}, {1u << 31, "RAZ"},
};
static const CpuidFlagTable s_leaf1Edx[] = {
    {1u << 0, "FPU"},   {1u << 1, "VME"},    {1u << 2, "DE"},    {1u << 3, "PSE"},    {1u << 4, "TSC"},
    {1u << 5, "MSR"},   {1u << 6, "PAE"},    {1u << 7, "MCE"},   {1u << 8, "CX8"},    {1u << 9, "APIC"},
    {1u << 11, "SEP"},  {1u << 12, "MTRR"},  {1u << 13, "PGE"},  {1u << 14, "MCA"},   {1u << 15, "CMOV"},
    {1u << 16, "PAT"},  {1u << 17, "PSE36"}, {1u << 18, "PSN"},  {1u << 19, "CLFSH"}, {1u << 21, "DS"},
    {1u << 22, "ACPI"}, {1u << 23, "MMX"},   {1u << 24, "FXSR"}, {1u << 25, "SSE"},   {1u << 26, "SSE2"},
    {1u << 27, "SS"},   {1u << 28, "HTT"},   {1u << 29, "TM"},   {1u << 31, "PBE"},
};
// Leaf 7, subleaf 0, EBX. The single ECX bit reported by name, PREFETCHWT1, is added separately in
// AddProcessors.
static const CpuidFlagTable s_leaf7Ebx[] = {
    {1u << 0, "RDWRFSGS"}, {1u << 1, "TSC_THREAD_OFFSET"},
    {1u << 3, "BMI1"},     {1u << 4, "HLE"},
    {1u << 5, "AVX2"},     {1u << 7, "SMEP"},
    {1u << 8, "BMI2"},     {1u << 9, "ERMS"},
    {1u << 10, "INVPCID"}, {1u << 11, "RTM"},
    {1u << 12, "PQM"},     {1u << 13, "FPU_DEP_CS_DS"},
    {1u << 15, "PQE"},     {1u << 18, "RDSEED"},
    {1u << 19, "ADX"},     {1u << 20, "SMAP"},
};
// Leaf 0x80000001, ECX. Bits 1 and 22 are also used in AddProcessors to choose how AMD cores are
// counted.
static const CpuidFlagTable s_extEcx[] = {
    {1u << 0, "LAHF"},          {1u << 1, "CMPLEGACY"}, {1u << 2, "SVM"},      {1u << 3, "EXTAPIC"},
    {1u << 4, "ALTMOVCR8"},     {1u << 5, "ABM"},       {1u << 6, "SSE4A"},    {1u << 7, "MISALIGNSSE"},
    {1u << 8, "3DNOWPREFETCH"}, {1u << 9, "OSVW"},      {1u << 10, "IBS"},     {1u << 11, "XOP"},
    {1u << 12, "SKINIT"},       {1u << 13, "WDT"},      {1u << 15, "LWP"},     {1u << 16, "FMA4"},
    {1u << 19, "NODEID"},       {1u << 21, "TBM"},      {1u << 22, "TOPOEXT"},
};
// Leaf 0x80000001, EDX. Many names repeat those of leaf 1, but they go into a list of their own.
// Bit 29 also decides the reported architecture.
static const CpuidFlagTable s_extEdx[] = {
    {1u << 0, "FPU"},       {1u << 1, "VME"},    {1u << 2, "DE"},       {1u << 3, "PSE"},       {1u << 4, "TSC"},
    {1u << 5, "MSR"},       {1u << 6, "PAE"},    {1u << 7, "MCE"},      {1u << 8, "CMPXCHG8B"}, {1u << 9, "APIC"},
    {1u << 11, "SYSCALL"},  {1u << 12, "MTRR"},  {1u << 13, "PGE"},     {1u << 14, "MCA"},      {1u << 15, "CMOV"},
    {1u << 16, "PAT"},      {1u << 17, "PSE36"}, {1u << 20, "XD"},      {1u << 22, "MMXEXT"},   {1u << 23, "MMX"},
    {1u << 24, "FXSR"},     {1u << 25, "FFXSR"}, {1u << 26, "1GBPAGE"}, {1u << 27, "RDTSCP"},   {1u << 29, "EM64T"},
    {1u << 30, "3DNOWEXT"}, {1u << 31, "3DNOW"},
};

// The table's length comes from its type, so tables need no end marker. For s_leaf1Ecx the value 3
// appends SSE3 and PCLMULQDQ.
template <size_t N>
static void Cpu_AppendFlags(qvJSONArray* list, const CpuidFlagTable (&table)[N], uint32_t value) {
  for (const CpuidFlagTable& row : table) {
    if (!(value & row.mask)) continue;
    qvJSONNode name;
    name.initFromString(row.name);
    list->append(name);
  }
}

// r receives EAX, EBX, ECX and EDX in that order. The query goes through the survey's sources, so
// whatever is installed there answers in place of a direct instruction.
static void Cpu_Leaf(uint32_t leaf, uint32_t subleaf, uint32_t r[4]) {
  HardwareReport_GetSources().cpuId(leaf, subleaf, r);
}

enum CpuVendor { CPU_VENDOR_UNKNOWN, CPU_VENDOR_INTEL, CPU_VENDOR_AMD };

// Gives the package count and fills in missing core and thread counts. On failure it logs the
// error, leaves packages at 0 and returns false.
bool GetProcessorTopology(int* packages, qvJSONNode* cpu) {
  *packages = 0;
  SysInfoCpuTopology topology;
  if (int error = SysInfo_ReadCpuTopology(HardwareReport_GetRoot(), &topology)) {
    LogSurveyError(SURVEY_LEVEL_ERROR, CPU_CONTEXT, CPU_FILE, __LINE__, Win32Error(static_cast<uint32_t>(error)));
    return false;
  }
  *packages = topology.packages;
  qvJSONObject* members = cpu->getObject();
  // CPUID's counts stay only if both are there. With one missing, both are written from the
  // kernel, so the pair comes from a single source.
  if (members->has("core_count") && members->has("thread_count")) return true;
  // The kernel's counts of the first package, never a quotient of them.
  HardwareReport_WriteUInt64(cpu, "thread_count", static_cast<uint64_t>(topology.threads));
  HardwareReport_WriteUInt64(cpu, "core_count", static_cast<uint64_t>(topology.cores));
  return true;
}

// A frequency of 0 counts as unknown, so the caller leaves the member out.
bool GetMaxProcessorFrequency(uint64_t* hz) {
  return SysInfo_ReadCpuMaxFrequency(HardwareReport_GetRoot(), hz) == 0 && *hz != 0;
}

// Builds one object step by step. Several leaves can give core_count and thread_count, and a later
// one replaces an earlier one, so the order of the blocks decides which value is reported. The
// only failure is an unreadable kernel topology; system is then left untouched.
bool AddProcessors(qvJSONNode* system) {
  qvJSONNode cpu(QV_JSON_OBJECT);
  uint32_t r[4];
  Cpu_Leaf(0, 0, r);
  const uint32_t max = r[0];
  char vendorText[13];
  // The vendor text lies in EBX, EDX, ECX, hence the order 1, 3, 2: "Genu", "ineI", "ntel".
  memcpy(vendorText, &r[1], 4);
  memcpy(vendorText + 4, &r[3], 4);
  memcpy(vendorText + 8, &r[2], 4);
  vendorText[12] = 0;
  CpuVendor vendor = CPU_VENDOR_UNKNOWN;
  if (strstr(vendorText, "GenuineIntel"))
    vendor = CPU_VENDOR_INTEL;
  else if (strstr(vendorText, "AuthenticAMD"))
    vendor = CPU_VENDOR_AMD;
  HardwareReport_WriteString(&cpu, "manufacturer", vendor == CPU_VENDOR_UNKNOWN ? "unknown" : vendorText);

  qvJSONNode flags(QV_JSON_ARRAY);
  // An unknown vendor gets no family, model or feature flags, since the decoding below differs by
  // vendor. The extended leaves further down are still read.
  if (vendor != CPU_VENDOR_UNKNOWN && max != 0) {
    uint32_t leaf1[4];
    Cpu_Leaf(1, 0, leaf1);
    const uint32_t eax = leaf1[0];
    HardwareReport_WriteUInt64(&cpu, "features_edx", leaf1[3]);
    HardwareReport_WriteUInt64(&cpu, "features_ecx", leaf1[2]);
    HardwareReport_WriteUInt64(&cpu, "stepping", eax & 0xF);
    Cpu_AppendFlags(flags.getArray(), s_leaf1Ecx, leaf1[2]);
    Cpu_AppendFlags(flags.getArray(), s_leaf1Edx, leaf1[3]);
    const uint32_t baseFamily = (eax >> 8) & 0xF;
    if (vendor == CPU_VENDOR_INTEL) {
      // For EAX 0x000906EA this gives family 6, model 0x90 + 0xE = 158 and, above, stepping 10.
      HardwareReport_WriteUInt64(&cpu, "family", ((eax >> 20) & 0xFF) + baseFamily);
      HardwareReport_WriteUInt64(&cpu, "model", ((eax >> 12) & 0xF0) + ((eax >> 4) & 0xF));
      if (max >= 11) {
        uint32_t level0[4], level1[4];
        Cpu_Leaf(11, 0, level0);
        // EBX 0 means that the processor does not fill in this leaf. Otherwise subleaf 0 gives the
        // threads per core and subleaf 1 the threads at the level above: 16 and 2 make 8 cores.
        if (level0[1] != 0) {
          Cpu_Leaf(11, 1, level1);
          const uint32_t threads = level1[1] & 0xFFFF;
          HardwareReport_WriteUInt64(&cpu, "thread_count", threads);
          if (level0[1] & 0xFFFF) HardwareReport_WriteUInt64(&cpu, "core_count", threads / (level0[1] & 0xFFFF));
        }
      }
      const uint64_t cores = HardwareReport_ReadUInt64(&cpu, "core_count");
      // Runs only after leaf 11 gave a core count, and replaces both counts. The low five bits of
      // EAX are the cache type, 0 meaning no cache is described; the top six bits hold the number
      // of core ids less one, so 7 gives 8.
      if (max >= 4 && cores > 0) {
        uint32_t leaf4[4];
        Cpu_Leaf(4, 0, leaf4);
        if (leaf4[0] & 0x1F) {
          HardwareReport_WriteUInt64(&cpu, "thread_count", (leaf1[1] >> 16) & 0xFF);
          HardwareReport_WriteUInt64(&cpu, "core_count", (leaf4[0] >> 26) + 1);
        }
      }
    } else {
      uint32_t family = baseFamily, model = (eax >> 4) & 0xF;
      // The extended fields count only when the base family is 15: EAX 0x00870F10 gives family 15
      // + 8 = 23 and model 0x70 | 1 = 113.
      if (baseFamily == 0xF) {
        family += (eax >> 20) & 0xFF;
        model |= (eax >> 12) & 0xF0;
      }
      HardwareReport_WriteUInt64(&cpu, "family", family);
      HardwareReport_WriteUInt64(&cpu, "model", model);
      // The logical processor count in EBX has meaning only when the HTT bit is set.
      if (leaf1[3] & (1u << 28)) HardwareReport_WriteUInt64(&cpu, "thread_count", (leaf1[1] >> 16) & 0xFF);
    }
    if (max >= 7) {
      uint32_t leaf7[4];
      Cpu_Leaf(7, 0, leaf7);
      HardwareReport_WriteUInt64(&cpu, "structured_extended_features_ebx_0", leaf7[1]);
      HardwareReport_WriteUInt64(&cpu, "structured_extended_features_ecx_0", leaf7[2]);
      qvJSONNode structured(QV_JSON_ARRAY);
      Cpu_AppendFlags(structured.getArray(), s_leaf7Ebx, leaf7[1]);
      if (leaf7[2] & 1) {
        qvJSONNode name;
        name.initFromString("PREFETCHWT1");
        structured.getArray()->append(name);
      }
      HardwareReport_WriteMember(&cpu, "structured_extended_feature_flags", structured);
    }
    HardwareReport_WriteMember(&cpu, "feature_flags", flags);
  }

  // The extended leaves have a maximum of their own, returned in EAX; each block below tests it
  // before reading its leaf.
  Cpu_Leaf(0x80000000u, 0, r);
  const uint32_t ext = r[0];
  uint32_t extEcx = 0;
  if (ext >= 0x80000001u) {
    uint32_t e[4];
    Cpu_Leaf(0x80000001u, 0, e);
    extEcx = e[2];
    HardwareReport_WriteUInt64(&cpu, "extended_features_edx", e[3]);
    HardwareReport_WriteUInt64(&cpu, "extended_features_ecx", e[2]);
    qvJSONNode extended(QV_JSON_ARRAY);
    Cpu_AppendFlags(extended.getArray(), s_extEcx, e[2]);
    Cpu_AppendFlags(extended.getArray(), s_extEdx, e[3]);
    // On AMD this bit says that the logical processors counted by leaf 1 are whole cores, so the
    // thread count serves as the core count.
    if (vendor == CPU_VENDOR_AMD && (e[2] & 2))
      HardwareReport_WriteUInt64(&cpu, "core_count", HardwareReport_ReadUInt64(&cpu, "thread_count"));
    if (vendor != CPU_VENDOR_UNKNOWN)
      HardwareReport_WriteString(&cpu, "architecture", (e[3] >> 29) & 1 ? "x86_64" : "x86");
    HardwareReport_WriteMember(&cpu, "extended_feature_flags", extended);
  }
  if (ext >= 0x80000004u) {
    // Three leaves of 16 bytes make 48, plus a terminator. Here the registers are in text order,
    // so each leaf is copied whole, unlike the vendor text.
    char brand[49];
    for (uint32_t i = 0; i < 3; ++i) {
      uint32_t b[4];
      Cpu_Leaf(0x80000002u + i, 0, b);
      memcpy(brand + i * 16, b, 16);
    }
    brand[48] = 0;
    // The text may fill all 48 bytes or end early, and may be padded with spaces at either end.
    const std::string name = TrimLeft(TrimRight(std::string(brand, strnlen(brand, 48))));
    // Room for three bytes per input byte, the length of the UTF-8 replacement character, and the
    // terminator.
    char valid[48 * 3 + 1];
    SysInfo_MakeValidUtf8(name.data(), name.size(), valid, sizeof(valid));
    HardwareReport_WriteString(&cpu, "product_name", valid);
  }
  if (vendor == CPU_VENDOR_AMD && ext >= 0x80000008u) {
    uint32_t sizes[4];
    Cpu_Leaf(0x80000008u, 0, sizes);
    // The field holds the count less one: 15 gives 16. It replaces the core count set above, and
    // the thread count only if one was recorded.
    const uint32_t n = (sizes[2] & 0x7F) + 1;
    HardwareReport_WriteUInt64(&cpu, "core_count", n);
    if (HardwareReport_ReadUInt64(&cpu, "thread_count") > 0) HardwareReport_WriteUInt64(&cpu, "thread_count", n);
    if (ext >= 0x8000001Eu && (extEcx & (1u << 22))) {
      uint32_t unit[4];
      Cpu_Leaf(0x8000001Eu, 0, unit);
      // Threads per core less one, readable only with the TOPOEXT bit: a field of 1 gives 2, so 16
      // threads become 8 cores.
      const uint32_t perUnit = ((unit[1] >> 8) & 3) + 1;
      HardwareReport_WriteUInt64(&cpu, "core_count", HardwareReport_ReadUInt64(&cpu, "thread_count") / perUnit);
    }
  }

  int packages = 0;
  if (!GetProcessorTopology(&packages, &cpu)) return false;
  uint64_t hz = 0;
  if (GetMaxProcessorFrequency(&hz)) HardwareReport_WriteUInt64(&cpu, "max_frequency_hz", hz);
  qvJSONNode list(QV_JSON_ARRAY);
  // Every package gets a copy of the same object, so the details of the processor the survey ran
  // on stand for all of them.
  for (int i = 0; i < packages; ++i) list.getArray()->append(cpu);
  HardwareReport_WriteMember(system, "processors", list);
  return true;
}
