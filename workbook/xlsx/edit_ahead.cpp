#include "workbook/xlsx/edit_ahead.h"

#include <exception>
#include <system_error>

#include <sys/resource.h>
#include <unistd.h>

namespace workbook::xlsx {
namespace {

std::string_view viewOf(const QByteArray& bytes) { return {bytes.constData(), size_t(bytes.size())}; }

std::atomic<bool> readiedForEdits{true};

} // namespace

void setSheetsReadiedForEdits(bool readied) { readiedForEdits = readied; }

bool sheetsReadiedForEdits() { return readiedForEdits; }

DeflateAhead::DeflateAhead(QByteArray part, std::function<void(const QByteArray&)> then)
    : part_(std::move(part)), then_(std::move(then)), pieces_(viewOf(part_), ChunkedDeflate::LaidOut{}),
      work_(pieces_.pendingWork(viewOf(part_)))
{
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        // No thread to be had: the first edit does it all, as it would without this.
    }
}

DeflateAhead::~DeflateAhead()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

void DeflateAhead::run()
{
    // Work done ahead must not slow the reading of the sheet it runs beside; on Linux the nice
    // value belongs to the thread.
    setpriority(PRIO_PROCESS, id_t(gettid()), 10);
    try {
        ChunkedDeflate::compressClaimed(work_, next_, &stop_);
        if (!stop_)
            then_(part_);
    } catch (const std::exception&) {
        // A piece left undone is compressed again by take(), which reports the failure; a
        // layout not found is looked for again by the edit, which reports why.
    }
}

ChunkedDeflate DeflateAhead::take()
{
    ChunkedDeflate::compressClaimed(work_, next_, nullptr);
    if (thread_.joinable())
        thread_.join();
    pieces_.compressPending(viewOf(part_));
    return std::move(pieces_);
}

} // namespace workbook::xlsx
