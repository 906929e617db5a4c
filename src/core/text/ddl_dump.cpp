/*
 * Writes a buffer's members as text by walking its definition depth first from struct 0.
 * DDL_DumpMember appends one component to the shared path, then descends into array elements or
 * struct members, or formats a leaf, and cuts the path back before it returns. Each finished line
 * goes straight to the job's writer, and the character counts add up through the return values. A
 * nesting limit and a visit budget stop the walk on a definition that contains itself.
 */
#include <cinttypes>
#include <cstring>

#include "core/text/ddl_buffer.h"
#include "core/text/ddl_local.h"
#include "core/text/q_string.h"

// One path for every dump: dumps never run on two threads at once.
struct DDLDumpGlobals {
  char path[DDL_DUMP_PATH_SIZE];
  // Characters in path before its terminator. DDL_DumpMember restores it on return, so each
  // sibling starts from the parent's path.
  int length;
};

static DDLDumpGlobals s_ddlDump;

struct DDLDumpJob {
  const DDLContext* context;
  DDLDumpWriter writer;
  bool skipZero;
  void* userData;
  int64_t budget;  // members the dump may still visit
};

static int DDL_DumpMember(const DDLState* state, DDLDumpJob* job, int depth);

// An array contributes two components, its own name and then one for the element: the plain array
// "slots" holding structs with a member "id" gives "slots.2.id". An enum-indexed array uses the
// enum value's name in place of the number.
static void DDL_DumpComponent(const DDLState* state, char* component) {
  const DDLMemberDef* member = state->member;
  if (DDL_StateIsPlainArrayElement(state)) {
    I_snprintf(component, DDL_DUMP_COMPONENT_SIZE, "%d", state->arrayIndex);
  } else if (DDL_StateIsEnumArrayElement(state)) {
    const DDLEnumDef* enumDef = DDL_GetEnum(state->ddlDef, static_cast<int>(member->enumIndex));
    const char* name = enumDef && enumDef->members && state->arrayIndex < enumDef->memberCount
                           ? enumDef->members[state->arrayIndex]
                           : nullptr;
    I_snprintf(component, DDL_DUMP_COMPONENT_SIZE, "%s", name ? name : "");
  } else {
    I_snprintf(component, DDL_DUMP_COMPONENT_SIZE, "%s", member->name ? member->name : "");
  }
}

static int DDL_DumpStructMembers(const DDLState* state, const DDLStructDef* structDef,
                                 DDLDumpJob* job, int depth) {
  // Depth counts nested structs and starts at -1 for the root, so structs at depths 0 to 32 are
  // still followed.
  if (!structDef || !structDef->members || depth > DDL_MAX_NESTING) {
    return 0;
  }
  int written = 0;
  for (int m = 0; m < structDef->memberCount && job->budget >= 0; m++) {
    const char* name = structDef->members[m].name;
    DDLState child;
    // A name starting with '_' hides the member with everything below it. Members passed over here
    // are not charged to the budget.
    if (name && !DDL_IsRestrictedName(name) && DDL_StateMoveToName(state, &child, name)) {
      written += DDL_DumpMember(&child, job, depth + 1);
    }
  }
  return written;
}

// Formats the leaf's line, or nothing (an empty result) for a skipped value.
static int DDL_FormatLeaf(const DDLState* state, const DDLDumpJob* job, char* line) {
  const DDLContext* context = job->context;
  const char* path = s_ddlDump.path;
  switch (state->member->type) {
    case DDL_BYTE_TYPE: {
      int value = DDL_GetByte(state, context);
      if (job->skipZero && value == 0) return 0;
      return I_snprintf(line, DDL_DUMP_LINE_SIZE, "%s = %d\n", path, value);
    }
    case DDL_SHORT_TYPE: {
      int value = DDL_GetShort(state, context);
      if (job->skipZero && value == 0) return 0;
      return I_snprintf(line, DDL_DUMP_LINE_SIZE, "%s = %d\n", path, value);
    }
    case DDL_UINT_TYPE: {
      uint32_t value = DDL_GetUInt(state, context);
      if (job->skipZero && value == 0) return 0;
      return I_snprintf(line, DDL_DUMP_LINE_SIZE, "%s = %u\n", path, value);
    }
    case DDL_INT_TYPE: {
      int32_t value = DDL_GetInt(state, context);
      if (job->skipZero && value == 0) return 0;
      return I_snprintf(line, DDL_DUMP_LINE_SIZE, "%s = %d\n", path, value);
    }
    case DDL_UINT64_TYPE: {
      uint64_t value = DDL_GetUInt64(state, context);
      if (job->skipZero && value == 0) return 0;
      return I_snprintf(line, DDL_DUMP_LINE_SIZE, "%s = %" PRIu64 "\n", path, value);
    }
    case DDL_FLOAT_TYPE:
    case DDL_FIXEDPOINT_TYPE: {
      float value = state->member->type == DDL_FLOAT_TYPE ? DDL_GetFloat(state, context)
                                                          : DDL_GetFixedFloat(state, context);
      // The test is on the value, not on its text: 0.0000001 is kept although %f prints it as
      // 0.000000.
      if (job->skipZero && value == 0.0f) return 0;
      return I_snprintf(line, DDL_DUMP_LINE_SIZE, "%s = %f\n", path, static_cast<double>(value));
    }
    case DDL_STRING_TYPE: {
      const char* value = DDL_GetString(state, context);
      if (job->skipZero && !value[0]) return 0;
      return I_snprintf(line, DDL_DUMP_LINE_SIZE, "%s = %s\n", path, value);
    }
    case DDL_ENUM_TYPE: {
      // A fresh buffer holds value 0 everywhere: under skip zero it is a zero like the others.
      if (job->skipZero && DDL_GetUInt(state, context) == 0) return 0;
      const char* value = DDL_GetEnumName(state, context);
      // An empty name gives no line even when zeros are kept.
      if (!value[0]) return 0;
      return I_snprintf(line, DDL_DUMP_LINE_SIZE, "%s = %s\n", path, value);
    }
    default:
      return 0;
  }
}

static int DDL_DumpLeaf(const DDLState* state, const DDLDumpJob* job) {
  char line[DDL_DUMP_LINE_SIZE];
  if (DDL_FormatLeaf(state, job, line) <= 0) {
    return 0;
  }
  // A line cut at the buffer still ends its line.
  int length = static_cast<int>(strlen(line));
  // The buffer holds 255 characters and a terminator, while a path alone may reach 1023. In a cut
  // line the newline replaces the last character kept.
  if (length == DDL_DUMP_LINE_SIZE - 1 && line[length - 1] != '\n') {
    line[length - 1] = '\n';
  }
  job->writer(line, length, job->userData);
  return length;
}

static int DDL_DumpMember(const DDLState* state, DDLDumpJob* job, int depth) {
  // Arrays, their elements and structs each cost one visit, as leaves do. The loops go on while
  // the budget is 0, so only a visit too many takes it to -1, which DDL_WriteMembersAsText
  // reports.
  if (--job->budget < 0) {
    return 0;
  }
  char component[DDL_DUMP_COMPONENT_SIZE];
  DDL_DumpComponent(state, component);
  int componentLength = static_cast<int>(strlen(component));
  int savedLength = s_ddlDump.length;
  // Leaves room for the dot and the terminator: after 1000 characters a component of 22 fits and
  // one of 23 is refused. The path is still untouched here, so there is nothing to restore.
  if (savedLength + 1 + componentLength >= DDL_DUMP_PATH_SIZE) {
    DDL_PrintError(
        "Unable to write member as text because maximum path length has been exceeded: %s + %s",
        s_ddlDump.path, component);
    return 0;
  }
  if (savedLength > 0) {
    s_ddlDump.path[s_ddlDump.length++] = '.';
  }
  memcpy(s_ddlDump.path + s_ddlDump.length, component, static_cast<size_t>(componentLength) + 1);
  s_ddlDump.length += componentLength;

  int written = 0;
  if (DDL_StateIsUnindexedArray(state) || DDL_StateIsUnindexedEnumArray(state)) {
    for (int i = 0; i < state->member->arraySize && job->budget >= 0; i++) {
      DDLState element;
      if (DDL_StateMoveToIndex(state, &element, i)) {
        // Depth stays the same, because an element is no deeper in structs than its array.
        written += DDL_DumpMember(&element, job, depth);
      }
    }
  } else if (state->member->type == DDL_STRUCT_TYPE) {
    written = DDL_DumpStructMembers(
        state, DDL_GetStruct(state->ddlDef, state->member->externalIndex), job, depth);
  } else {
    written = DDL_DumpLeaf(state, job);
  }

  s_ddlDump.length = savedLength;
  s_ddlDump.path[savedLength] = '\0';
  return written;
}

int DDL_WriteMembersAsText(const DDLContext* context, DDLDumpWriter writer, bool skipZero, void* userData) {
  if (!context || !context->def || !writer) {
    return 0;
  }
  s_ddlDump.path[0] = '\0';
  s_ddlDump.length = 0;
  DDLDumpJob job = {context, writer, skipZero, userData, DDL_VisitBudget(context)};
  DDLState root;
  DDL_StateInit(&root, context->def);
  const int written = DDL_DumpStructMembers(&root, DDL_GetStruct(context->def, 0), &job, -1);
  // Lines already handed to the writer stand, and the returned count covers them.
  if (job.budget < 0) {
    DDL_PrintError("DDL: '%s' visits more members than its data holds; the dump stops.\n",
                   DDL_DefName(context->def));
  }
  return written;
}
