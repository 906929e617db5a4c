// The data-definition runtime started with the engine's callbacks: its name hash, and no print
// or error entries, so that the runtime reports nothing.

#include "cgame/cg_ddl.h"

#include <gtest/gtest.h>

#include "core/text/ddl_def.h"
#include "core/text/ddl_local.h"

namespace {

TEST(ComInitDDLTest, TheRuntimeHashesNamesAndPrintsNothing) {
  Com_InitDDL();
  const DDLCallbacks* table = DDL_Callbacks();
  EXPECT_EQ(table->info, nullptr);
  EXPECT_EQ(table->error, nullptr);
  EXPECT_EQ(table->warning, nullptr);
  ASSERT_NE(table->hash, nullptr);
  struct Case {
    const char* text;
    int limit;
    uint32_t hash;
  } cases[] = {
      {"ab", 0, 97u * 31u + 98u},
      {"abc", 2, 97u * 31u + 98u},  // stops after the given count
      {"", 0, 0u},
      {nullptr, 0, 0u},
      {"\xe9", 0, static_cast<uint32_t>(-23)},  // a byte above 127 counts sign-extended
  };
  for (const Case& c : cases) EXPECT_EQ(table->hash(c.text, c.limit), c.hash) << (c.text ? c.text : "null");
  EXPECT_EQ(DDL_HashName("ab"), 3105u);
}

}  // namespace
