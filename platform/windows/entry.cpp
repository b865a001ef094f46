// SPDX-License-Identifier: MIT
// The demos' entry on Windows, in place of SDLmain's. As SDLmain's does, it hands SDL
// the program's instance, builds argc and argv from the command line (in UTF-8), calls
// the program's main and ends the process by exit with its result.
//
// A program started from Explorer has no console: what it writes to its standard
// streams waits in temporary files until it ends. If it wrote anything, the streams
// go to stdout.txt and stderr.txt beside the .exe, or into %TEMP%\<program>\ where that
// folder cannot be written, and a message box shows them. A run that writes nothing
// leaves the files of the last one that did. Paths are wide strings throughout, so
// folders that the ANSI code page cannot spell work too.
#include <SDL.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <windows.h>

#include <shellapi.h> // after windows.h, which it needs

namespace {

const wchar_t *const streamNames[] = {L"stdout.txt", L"stderr.txt"};
std::wstring keptIn[2]; // the temporary files that hold the streams meanwhile

FILE *stream(int index) {
  return index == 0 ? stdout : stderr;
}

std::wstring programPath() {
  std::vector<wchar_t> path(MAX_PATH);
  while (GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())) ==
         path.size()) {
    path.resize(path.size() * 2);
  }
  return path.data();
}

std::wstring folderOf(const std::wstring &path) {
  return path.substr(0, path.rfind(L'\\'));
}

// the program's name, without its folder and ".exe"
std::wstring nameOf(const std::wstring &path) {
  std::wstring name = path.substr(path.rfind(L'\\') + 1);
  return name.substr(0, name.rfind(L'.'));
}

std::wstring temporaryFolder() {
  wchar_t folder[MAX_PATH + 1];
  DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  return length > 0 && length <= MAX_PATH ? std::wstring(folder, length - 1) : L"";
}

// both streams into temporary files of their own
void keepStreams() {
  std::wstring folder = temporaryFolder();
  for (int index = 0; index < 2; ++index) {
    wchar_t name[MAX_PATH];
    if (!folder.empty() && GetTempFileNameW(folder.c_str(), L"dem", 0, name) != 0 &&
        _wfreopen(name, L"w", stream(index)) != nullptr) {
      keptIn[index] = name;
    }
  }
}

std::string contentsOf(const std::wstring &path) {
  std::string text;
  if (FILE *file = _wfopen(path.c_str(), L"rb")) {
    char buffer[4096];
    size_t count;
    while ((count = fread(buffer, 1, sizeof buffer, file)) > 0) {
      text.append(buffer, count);
    }
    fclose(file);
  }
  return text;
}

// writes each stream's text into its file in folder, and removes the file of a stream
// that stayed empty; false when a file could not be written
bool writeInto(const std::wstring &folder, const std::string (&texts)[2]) {
  for (int index = 0; index < 2; ++index) {
    std::wstring path = folder + L"\\" + streamNames[index];
    if (texts[index].empty()) {
      _wremove(path.c_str());
      continue;
    }
    FILE *file = _wfopen(path.c_str(), L"wb");
    if (file == nullptr) {
      return false;
    }
    bool written =
        fwrite(texts[index].data(), 1, texts[index].size(), file) == texts[index].size();
    if (fclose(file) != 0 || !written) {
      return false;
    }
  }
  return true;
}

std::wstring wide(const std::string &text) {
  int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                   nullptr, 0);
  std::wstring result(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                      result.data(), length);
  return result;
}

// at the process's exit, after every hook of the program's: the streams to their files
// and into a message box
void report() {
  std::string texts[2];
  for (int index = 0; index < 2; ++index) {
    fflush(stream(index));
    if (!keptIn[index].empty()) {
      _wfreopen(L"NUL", L"w", stream(index));
      texts[index] = contentsOf(keptIn[index]);
      _wremove(keptIn[index].c_str());
    }
  }
  if (texts[0].empty() && texts[1].empty()) {
    return;
  }
  std::wstring path = programPath();
  std::wstring folder = folderOf(path);
  if (!writeInto(folder, texts)) {
    folder = temporaryFolder() + L"\\" + nameOf(path);
    CreateDirectoryW(folder.c_str(), nullptr);
    if (!writeInto(folder, texts)) {
      folder.clear();
    }
  }
  std::wstring message = wide(texts[1] + texts[0]);
  message += folder.empty() ? L"\r\n(This message could not be saved.)"
                            : L"\r\n(Saved in " + folder + L")";
  MessageBoxW(nullptr, message.c_str(), nameOf(path).c_str(), MB_OK | MB_ICONERROR);
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  keepStreams();
  std::atexit(report); // first, so that it runs last
  SDL_SetModuleHandle(instance);
  int count = 0;
  wchar_t **wideArguments = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int index = 0; index < count; ++index) {
    int size = WideCharToMultiByte(CP_UTF8, 0, wideArguments[index], -1, nullptr, 0,
                                   nullptr, nullptr);
    std::string argument(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wideArguments[index], -1, argument.data(), size,
                        nullptr, nullptr);
    argument.resize(argument.size() - 1); // without its terminating zero
    arguments.push_back(argument);
  }
  LocalFree(wideArguments);
  std::vector<char *> argv(arguments.size() + 1, nullptr);
  std::transform(arguments.begin(), arguments.end(), argv.begin(),
                 [](std::string &argument) { return argument.data(); });
  std::exit(SDL_main(count, argv.data()));
}
