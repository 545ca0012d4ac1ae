#include "workbook/xlsb/sheet_reader.h"

#include "base/error.h"
#include "data/value.h"
#include "workbook/common/cell_reference.h"
#include "workbook/common/excel_dates.h"
#include "workbook/xls/sheet_reader.h"
#include "workbook/xlsb/record_types.h"
#include "workbook/xlsb/records.h"

namespace workbook::xlsb {
namespace {

class CellDecoder {
public:
    CellDecoder(const CellContext& context, CellSink& sink) : context_(context), sink_(sink) {}

    void row(std::string_view body)
    {
        BodyReader r(body);
        const std::uint32_t n = r.u32();
        if (n >= std::uint32_t(kMaxRows))
            throw base::Error(QStringLiteral("行号 %1 超出工作表范围。").arg(n + 1));
        row_ = int(n);
        column_ = -1;
    }

    // One cell record; records that hold no value send nothing.
    void cell(int type, std::string_view body)
    {
        BodyReader r(body);
        const bool shortForm = type >= rt::ShortBlank && type <= rt::ShortIsst;
        const std::uint32_t column = shortForm ? std::uint32_t(column_ + 1) : r.u32();
        const std::uint32_t style = r.u32() & 0xFFFFFF;
        if (row_ < 0)
            throw base::Error(QStringLiteral("单元格不在任何行中。"));
        if (column >= std::uint32_t(kMaxColumns))
            throw base::Error(QStringLiteral("第 %1 行的列号 %2 超出工作表范围。").arg(row_ + 1).arg(column + 1));
        const int c = column_ = int(column);
        switch (type) {
        case rt::CellRk:
        case rt::ShortRk: number(c, style, xls::rkValue(r.u32())); break;
        case rt::CellReal:
        case rt::ShortReal:
        case rt::FmlaNum: number(c, style, r.f64()); break;
        case rt::CellError:
        case rt::ShortError:
        case rt::FmlaError: sink_.cell(row_, c, data::Value::error(xls::errorText(r.u8()))); break;
        case rt::CellBool:
        case rt::ShortBool:
        case rt::FmlaBool: sink_.cell(row_, c, data::Value::boolean(r.u8() != 0)); break;
        case rt::CellSt:
        case rt::ShortSt: sink_.cell(row_, c, data::Value::text(r.wideString())); break;
        case rt::FmlaString: {
            QString text = r.wideString();
            if (!text.isEmpty()) // a formula whose result is empty text shows nothing
                sink_.cell(row_, c, data::Value::text(std::move(text)));
            break;
        }
        case rt::CellRString:
            r.u8(); // whether runs and phonetic text follow the text
            sink_.cell(row_, c, data::Value::text(r.wideString()));
            break;
        case rt::CellIsst:
        case rt::ShortIsst: {
            const std::uint32_t index = r.u32();
            const std::vector<QString>& strings = *context_.sharedStrings;
            if (index >= strings.size())
                throw base::Error(QStringLiteral("第 %1 行第 %2 列引用了不存在的共享字符串。").arg(row_ + 1).arg(c + 1));
            sink_.cell(row_, c, data::Value::text(strings[index]));
            break;
        }
        default: break; // blank: formatting only
        }
    }

private:
    void number(int column, std::uint32_t style, double value)
    {
        const std::vector<bool>& dates = context_.styles->dateFormat;
        if (style < dates.size() && dates[style])
            sink_.cell(row_, column, data::Value::dateTime(oleDateFromSerial(value, context_.date1904)));
        else
            sink_.cell(row_, column, data::Value::number(value));
    }

    const CellContext& context_;
    CellSink& sink_;
    int row_ = -1;
    int column_ = -1;
};

template <typename Records>
void readCells(Records& records, const CellContext& context, CellSink& sink)
{
    CellDecoder decoder(context, sink);
    Record rec;
    bool inData = false;
    while (records.next(rec)) {
        if (!inData) {
            inData = rec.type == rt::BeginSheetData;
            continue;
        }
        if (rec.type == rt::EndSheetData)
            return;
        if (rec.type == rt::RowHdr)
            decoder.row(rec.body);
        else if (rt::isCell(rec.type))
            decoder.cell(rec.type, rec.body);
    }
}

} // namespace

void readSheetCells(std::string_view part, const CellContext& context, CellSink& sink)
{
    RecordCursor cursor(part);
    readCells(cursor, context, sink);
}

void readSheetCells(RecordStream& records, const CellContext& context, CellSink& sink)
{
    readCells(records, context, sink);
}

} // namespace workbook::xlsb
