#include "app/UFrmDB.h"

#include "library/UDB.h"

TfrmDB* frmDB = nullptr;

TfrmDB::TfrmDB() {
    DB_CloseLibrary();
    DB_OpenLibrary(); // an unusable file is logged by the library; the player still starts
}

TfrmDB::~TfrmDB() {
    DB_CloseLibrary();
    if (frmDB == this) frmDB = nullptr;
}

bool TfrmDB::Available() const {
    return DB_Available();
}
