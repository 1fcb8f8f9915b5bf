// A form file on disk with the files it names (pictures): read into a stored form and written back.
//
// The files a form file names are looked for beside it, then in the "assets" folder beside the form file's
// folder (the project's layout: installer/FrmInstall.toml names pictures in assets/). Writing puts each file back
// where it was found and a new one beside the form file; a file whose bytes are already there is left untouched.
// Every file is written to a temporary file first and then moved over the old one, and a save changes every file
// or none, as far as the system lets it.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "forms/StoredForm.h"

class FormDocument {
public:
    explicit FormDocument(std::filesystem::path formFile);

    const std::filesystem::path& Path() const { return path_; }
    // The folders where the files a form names are looked for, in order.
    std::vector<std::filesystem::path> SearchFolders() const;

    // Reads the form file and the files it names. Throws forms::FormFileError (a missing or unreadable file, a
    // malformed form file).
    forms::StoredForm Read();
    // Writes the stored form to the form file and the files it names (the form file last); shown holds the
    // settings the designer shows (Form::ShownSettings), which the saved form must open as. Before anything is
    // written, the form file and files are opened once as a designer opens them; a setting that then reads back
    // otherwise than shown is written out as shown, defaults too, and they are opened once more. Throws
    // forms::FormFileError; a stored form that no form file can hold, or whose form file and files the reader
    // would refuse, or that would still open otherwise than shown (the message names the control and the key),
    // or a file to be replaced that is marked read-only or open in another program, leaves every file as it was.
    // Should a file fail to be replaced all the same, the files replaced before it get back what they held when
    // the save began (those the save made are removed); the message names the file that failed, and any file that
    // could not be put back with what it holds now.
    void Write(const forms::StoredForm& form, const forms::StoredForm& shown);

private:
    std::filesystem::path path_;
    std::map<std::wstring, std::filesystem::path> found_;  // file name in upper case -> where it was read
};

// The bytes of a file; throws forms::FormFileError when it cannot be read.
std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& path);
