#pragma once
// The pages of a scanned court file judged while the machine is idle. The open reads none of a
// court file's pages (WpHeldPicture.h); a print or an export reads every page it shows, and first
// decodes each JPEG page through, so that a page damaged inside its data is told before the job
// goes (picturesDecode(), WpSaveStream.h). For 450 pages that decoding is some thirteen seconds
// of a processor, against the second the export's own writing takes. Once a court file is open,
// its pages are judged here, a page at a time, on threads that take only what the machine leaves
// idle: by the time the user prints or exports, the pages are known (pictureVerdict()), and the
// job reads each page only to write it. A damaged page found here is told by the print or export
// that comes, before it goes, as one it found itself.
//
// A print or an export under way holds the judging (WpIdleJudgingHeld): the pages it has not
// found judged it judges itself, on every core. A document closed takes its pages out of the
// judging: what is waiting holds none of them.

#include "wordproc/WpHeldPicture.h"

#include <QList>

namespace wordproc {

// Gives `pages` (a document's held JPEG pages, in its order) to be judged while idle.
void judgeHeldPagesWhileIdle(const QList<WpHeldPicture>& pages);

// While one lives, no page is taken for judging (one being judged ends first).
class WpIdleJudgingHeld {
public:
    WpIdleJudgingHeld();
    ~WpIdleJudgingHeld();
    WpIdleJudgingHeld(const WpIdleJudgingHeld&) = delete;
    WpIdleJudgingHeld& operator=(const WpIdleJudgingHeld&) = delete;
};

// For the tests, which run beside others on a loaded machine, where a thread that takes only idle
// time may wait minutes for it: the judges take their turn as any other thread does. Set before
// the first pages are given.
void setIdleJudgesTakeTheirTurn(bool on);

// For the tests and the benchmarks: waits, at most `ms` milliseconds, until no page waits to be
// judged nor is being judged; whether it came to that.
[[nodiscard]] bool idleJudgingDone(int ms);
// How many pages were judged while idle since the program started.
[[nodiscard]] qint64 pagesJudgedWhileIdle();

} // namespace wordproc
