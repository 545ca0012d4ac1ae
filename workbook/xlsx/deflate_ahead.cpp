#include "workbook/xlsx/deflate_ahead.h"

#include <sys/resource.h>
#include <unistd.h>

namespace workbook::xlsx {
namespace {

std::string_view viewOf(const QByteArray& bytes) { return {bytes.constData(), size_t(bytes.size())}; }

} // namespace

DeflateAhead::DeflateAhead(QByteArray text)
    : text_(std::move(text)), pieces_(viewOf(text_), ChunkedDeflate::LaidOut{}), work_(pieces_.pendingWork(viewOf(text_)))
{
    thread_ = std::thread([this] {
        // Work done ahead must not slow the reading of the sheet it runs beside; on Linux the
        // nice value belongs to the thread.
        setpriority(PRIO_PROCESS, id_t(gettid()), 10);
        try {
            ChunkedDeflate::compressClaimed(work_, next_, &stop_);
        } catch (...) {
            // A piece left undone is compressed again by take(), which reports the failure.
        }
    });
}

DeflateAhead::~DeflateAhead()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

ChunkedDeflate DeflateAhead::take()
{
    ChunkedDeflate::compressClaimed(work_, next_, nullptr);
    thread_.join();
    pieces_.compressPending(viewOf(text_));
    return std::move(pieces_);
}

} // namespace workbook::xlsx
