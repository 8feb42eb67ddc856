-- The door-lock record store. Date-time columns hold local time as text
-- 'YYYY-MM-DD HH:MM:SS.mmm'.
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
