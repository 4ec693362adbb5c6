// The results list's found-count line and the report of a refused line.
#pragma once

void POSTNUMBER();
// The message box "Not Able To Post All Finds" that every search producer shows when the list
// refuses a line.
void REPORT_REFUSED_LINE();
