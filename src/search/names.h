// The per-drive file-name searches: every file matching the query as a wildcard pattern, and the
// MAXBEST files whose names resemble it most.
#pragma once

void FINDEXACTNAMES();
void FINDBESTNAMES();

void UPDATENULLSTRINGS();
void CREATEFILESEARCH_STRING();
void POSTFIND();
void CAPITALIZE_T_BUFFER();

// The result line being built by POSTFIND (260 bytes).
extern char FIND_BUFFER[260];
void reset_name_search_state();
