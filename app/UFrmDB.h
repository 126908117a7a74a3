#pragma once
// The database module: opens the connection to Quelora.mdb in the program's
// folder when created and closes it when destroyed. The connection and its
// three query objects live in the library (LibraryDB()).
class TfrmDB {
  public:
    TfrmDB();
    ~TfrmDB();
    TfrmDB(const TfrmDB&) = delete;
    TfrmDB& operator=(const TfrmDB&) = delete;
    bool Available() const;
};

extern TfrmDB* frmDB;
