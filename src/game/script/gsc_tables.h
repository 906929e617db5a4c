#pragma once
// String-table lookups and configuration variables by name for the game's scripts. A table
// that does not exist gives no result rather than an error.

void GScr_TableLookup();
void GScr_TableLookupIString();
void GScr_TableLookupRowNum();
void GScr_TableLookupByRow();
void GScr_TableLookupIStringByRow();
void GScr_TableLookupInSection();
void GScr_TableGetSectionRange();
void GScr_TableLookupInRows();
void GScr_TableGetRowCount();
void GScr_TableGetColumnCount();
void GScr_TableExists();

void GScr_SetDvar();
void GScr_SetDvarIfUninitialized();
void GScr_GetDvar();
void GScr_GetDvarInt();
void GScr_GetDvarFloat();
void GScr_GetDvarVector();
