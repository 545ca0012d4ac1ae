#include "workbook/xlsx/edit_ahead.h"

#include "base/error.h"

#include <system_error>

#include <sys/resource.h>
#include <unistd.h>

namespace workbook::xlsx {
namespace {

std::string_view viewOf(const QByteArray& bytes) { return {bytes.constData(), size_t(bytes.size())}; }

} // namespace

EditAhead::EditAhead(QByteArray text)
    : text_(std::move(text)), pieces_(viewOf(text_), ChunkedDeflate::LaidOut{}), work_(pieces_.pendingWork(viewOf(text_)))
{
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        // No thread to be had: the first edit does it all, as it would without this.
    }
}

EditAhead::~EditAhead()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

void EditAhead::run()
{
    // Work done ahead must not slow the reading of the sheet it runs beside; on Linux the nice
    // value belongs to the thread.
    setpriority(PRIO_PROCESS, id_t(gettid()), 10);
    try {
        ChunkedDeflate::compressClaimed(work_, next_, &stop_);
        if (!stop_)
            layout_ = scanTextLayout(text_);
    } catch (const base::Error&) {
        // A piece left undone is compressed again by take(), which reports the failure; a
        // layout not found is looked for again by the edit, which reports why.
    }
}

EditAhead::Ready EditAhead::take()
{
    ChunkedDeflate::compressClaimed(work_, next_, nullptr);
    if (thread_.joinable())
        thread_.join();
    pieces_.compressPending(viewOf(text_));
    return Ready{std::move(pieces_), std::move(layout_)};
}

} // namespace workbook::xlsx
