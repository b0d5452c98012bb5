// The working copy as other desks and the recovery read it, a file that may
// be damaged or hostile: reading never fails in any other way than saying
// "no copy" (a crash, a read past the end or an endless loop would show
// here), and a copy it reads writes back as bytes that read back the same.
//
// Input: the file's bytes, as found beside a list: one version, or versions
// appended one after another.
#include "FuzzSupport.h"

#include "core/sharing/WorkingCopy.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::optional<WorkingCopy::Copy> copy = WorkingCopy::Parse(Fuzz::Bytes(data, size));
    if (!copy)
        return 0;
    const QByteArray written = WorkingCopy::Serialize(*copy);
    const std::optional<WorkingCopy::Copy> back = WorkingCopy::Parse(written);
    FUZZ_CHECK(back.has_value(), QStringLiteral("a copy read does not read back once written"));
    FUZZ_CHECK(WorkingCopy::Serialize(*back) == written, QStringLiteral("a copy read writes back differently"));
    return 0;
}
