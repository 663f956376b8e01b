// A fixture for code that reads through the engine's resource system: an engine
// root without a render system per test (other tests of the program make roots of
// their own), ZIP archives made by the test as resource locations, and the engine
// log's messages kept for assertions.
#pragma once

#include "StoredZip.h"
#include "TestEnvironment.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class COgreResourceTest : public CTempDirTest
{
protected:
    COgreResourceTest();
    ~COgreResourceTest() override;

    // Makes the engine.
    void SetUp() override;
    // Removes the locations and groups the test added, then the engine.
    void TearDown() override;

    // Writes the entries as a ZIP archive in the test's folder and adds it as a
    // "Zip" location of the group (created when new).
    void AddZip(const ZipEntries& entries, const std::string& group = "General");
    // The same with the entries deflated, as the content's archives are.
    void AddDeflatedZip(const ZipEntries& entries, const std::string& group = "General");

    // The engine log's messages since the test began.
    std::vector<std::string> LogMessages() const;

private:
    void AddLocation(const std::string& path, const std::string& group);

    struct SEngine;
    std::unique_ptr<SEngine> m_pEngine;

    std::vector<std::pair<std::string, std::string>> m_Locations; // path, group
    std::vector<std::string> m_Groups;
};
