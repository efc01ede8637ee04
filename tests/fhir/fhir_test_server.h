// The FHIR test peer of tools/fhir-fault-server run by a test: started on 127.0.0.1, stopped with it.
#pragma once

#include "support/process_run.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

// Runs a Node server script as a child process for as long as a test needs it. The constructor
// starts the child, waits for one line of JSON on its standard output and takes the port from it,
// and BaseUrl() joins that port with a scheme chosen by whether a certificate was given. Stop(),
// which the destructor also calls, ends the child. The free functions prepare the other input of
// such a test: a certificate and key for the HTTPS mode, and a settings file.
class TestFhirServer {
  public:
    // A plain HTTP server, or HTTPS with the certificate and key given.
    explicit TestFhirServer(const std::string& token, const std::string& cert = {},
                            const std::string& key = {}) {
        QStringList args = {
            QString::fromStdString(std::string(KESTO_SOURCE_DIR) + "/tools/fhir-fault-server/server.mjs"),
            "--token", QString::fromStdString(token)};
        if (!cert.empty())
            args << "--cert" << QString::fromStdString(cert) << "--key" << QString::fromStdString(key);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start("node", args);
        if (!process_.waitForStarted(10000)) {
            ADD_FAILURE() << "node could not be started";
            return;
        }
        // Output can arrive in pieces, so the wait goes on until a whole line is there. Ten
        // seconds without new output, or the child's exit, ends the loop, and the parse below then
        // fails on what was read.
        while (!process_.canReadLine() && process_.waitForReadyRead(10000)) {
        }
        // The last argument turns exceptions off: a malformed or empty line gives a discarded
        // value, which the next check reports as a test failure.
        const auto line = nlohmann::json::parse(process_.readLine().toStdString(), nullptr, false);
        if (line.is_discarded() || !line.contains("port")) {
            ADD_FAILURE() << "the test server did not say its port";
            return;
        }
        port_ = line["port"].get<int>();
        scheme_ = cert.empty() ? "http" : "https";
    }
    ~TestFhirServer() { Stop(); }
    TestFhirServer(const TestFhirServer&) = delete;
    TestFhirServer& operator=(const TestFhirServer&) = delete;

    void Stop() {
        // Lets a test call Stop() itself: the destructor's later call then returns here.
        if (process_.state() == QProcess::NotRunning) return;
        // The child sees the end of its standard input first and has five seconds to exit before
        // it is killed.
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    int Port() const { return port_; }
    std::string BaseUrl() const { return scheme_ + "://127.0.0.1:" + std::to_string(port_) + "/fhir"; }

  private:
    QProcess process_;
    int port_ = 0;
    std::string scheme_ = "http";
};

// A self-signed certificate for 127.0.0.1 made with openssl in `folder`: cert.pem and key.pem.
inline bool MakeCertificate(const std::filesystem::path& folder, const std::string& name = "cert") {
    const ProcessRun run = RunProgram(
        "openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
                    "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                    (folder / (name + "-key.pem")).string(), "-out", (folder / (name + ".pem")).string()});
    // EXPECT_EQ records the failure without leaving the function, so the caller still gets false
    // and can stop.
    EXPECT_EQ(run.Exit, 0) << run.Err;
    return run.Exit == 0;
}

// A settings file in `folder` with the lines given.
inline std::string WriteIni(const std::filesystem::path& folder, const std::string& lines) {
    const std::filesystem::path path = folder / "KESTO2.INI";
    // The unnamed stream is closed at the end of this statement, so the lines are in the file
    // before its path is returned.
    std::ofstream(path, std::ios::binary) << lines;
    return path.string();
}
