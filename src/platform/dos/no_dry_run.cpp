// The DOS programs have no --set --dry-run: the two whole texts that the
// diff needs do not fit beside the program.
#include "app/dry_run.h"

int ShowDryRun(int, const char*, const TalvIni*, const TalvIni*, const IniScan*) {
  return kNoDryRun;
}
