-- The door-lock record store. The program never creates this database or
-- its tables; the run script creates Client.db from this file when missing.
-- Date-time columns hold local time as text 'YYYY-MM-DD HH:MM:SS.mmm'; NULL
-- (or an empty text) stands for no time. IsCopy is 0 or 1.
CREATE TABLE IF NOT EXISTS T_Room (
  RoomNo          TEXT,
  LastCheckInTime TEXT
);

CREATE TABLE IF NOT EXISTS T_IssueCardRecord (
  RegisterId      TEXT,
  CardNo          TEXT,
  RoomNo          TEXT,
  CardType        INTEGER,
  LastCheckInTime TEXT,
  CheckInTime     TEXT,
  CheckOutTime    TEXT,
  IsCopy          INTEGER,
  GuestName       TEXT,
  OpratingTime    TEXT
);
