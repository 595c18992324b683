#pragma once

// pellavin-admin commands kept in files of their own; each takes the whole
// command line (argv[1] is the command) and returns the exit code.

// keygen, sign, stamp-version: a signed release the group server can serve.
int keygenCommand(int argc, char **argv);
int signCommand(int argc, char **argv);
int stampVersionCommand(int argc, char **argv);

// create-release-db: the release database the Publish button records into.
int createReleaseDbCommand(int argc, char **argv);

// import-practice: a practice database's master data into the group database.
int importPracticeCommand(int argc, char **argv);
// create-practice-db: a practice database the import can open, with master data.
int createPracticeDbCommand(int argc, char **argv);

// export-fees: a scheme's fee scale as a CSV file.
int exportFeesCommand(int argc, char **argv);
