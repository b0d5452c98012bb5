// Build step: writes the shipped password store from the build's settings,
// with the program's own cipher, so the store can never disagree with the
// program or with the initial password its texts name.

#include "VelmoraSettings.h"
#include "access/PasswordNotices.h"
#include "core/access/Crypt.h"
#include "core/access/PasswordStore.h"

#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: velmora_mkstore <store path>\n");
        return 2;
    }
    const QString password = PasswordStore::Normalise(VelmoraSettings::InitialPassword());
    if (password.isEmpty() || !Crypt::CanCarry(password)) {
        std::fprintf(stderr,
                     "VELMORA_INITIAL_PASSWORD must be non-blank, at most %d characters, "
                     "each from U+0000 to U+00FF\n",
                     Crypt::MaxLength);
        return 1;
    }
    PasswordStore::WriteFailure failure;
    if (!PasswordStore::WriteValue(Crypt::EncipherToHex(password), &failure,
                                   QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "cannot write %s: %s\n", argv[1],
                     qPrintable(PasswordNotices::WriteReason(failure)));
        return 1;
    }
    return 0;
}
