
//Vindra Process Template Plugin
//QVL2Java Compiler Version v1.72 20050106

package plumex.korvalde.templates;

import plumex.korvalde.kernel.*;

import plumex.korvalde.ws.tools.*;

import plumex.korvalde.common.*;

import java.util.*;

public class TOrderTemplate extends Template
{

//TOrderTemplate()
//{
//}

public String getQVL()
{
  StringBuffer b = new StringBuffer();
  b.append("<PROC NAME=\"Order\" OID=\"12\">");
  b.append("<INBOX><PARAM NAME=\"amount\" TYPE=\"int\"/></INBOX>");
  b.append("</PROC>");
  return b.toString();
}

public String getQVLInterface()
{
  return "<INBOX><PARAM NAME=\"amount\" TYPE=\"int\"/></INBOX><OUTBOX/>";
}

public String getName()
{
  return "Order";
}

public String getAuthor()
{
  return "";
}

public String getDescription()
{
  return "Checks, ships and splits an order \"as is\"";
}

public String getCompileDate()
{
  return "2005-01-06 12:00:00.000";
}


public void Evaluate(TID Context)
   throws MemoryException
{
boolean part_ok;
int nc;
State State_PROC;
TID Context_PROC = PROC(Context);
   TID Context_TASK_Check = TASK(Context,"Check"); 
   TID Context_TASK_Ship = TASK(Context,"Ship"); 
   TID Context_TASK_Split = TASK(Context,"Split"); 
   TID Context_TASK_Notify = TASK(Context,"Notify"); 
  State_PROC = Memory.getState(Context_PROC);
  if (State_PROC == State.INITIAL){
    TimeStamp(Context_PROC, Box.StartTime);
{
  Memory.Copy(MakeAddress(Context_PROC,Box.Input,"amount"),MakeAddress(Context_TASK_Check,Box.Input,"amount"));
  Memory.Copy(MakeAddress(Context_PROC,Box.Input,"mode"),MakeAddress(Context_TASK_Check,Box.Input,"mode"));

InputParams.clear();
  InputParams.put("amount", Memory.Load(MakeAddress(Context_TASK_Check, Box.Input, "amount")));
  InputParams.put("mode", Memory.Load(MakeAddress(Context_TASK_Check, Box.Input, "mode")));

int p_amount = Integer.valueOf((String)InputParams.get("amount")).intValue();

 if ( p_amount > 100 )  { TimeStamp(Context_TASK_Check,Box.StartTime);
    Exec.Start(Context_TASK_Check,InputParams); } 
else { 
     Memory.setState(Context_TASK_Check,State.UNREACHABLE);
//  State_Check = State.UNREACHABLE;  
}
}
    Memory.setState(Context_PROC, State.RUNNING);
  }
  else {
    State State_Context = Memory.getState(Context);
  if ((State_PROC == State.RUNNING) || (State_Context == State.FINISHING) || (State_Context == State.FAILED) || (State_Context == State.UNREACHABLE)) {
   State State_Check = Memory.getState(Context_TASK_Check);
   State State_Ship = Memory.getState(Context_TASK_Ship);
   State State_Split = Memory.getState(Context_TASK_Split);
   State State_Notify = Memory.getState(Context_TASK_Notify);
  if ((State_Check == State.FINISHING)) {
  Memory.Store(MakeAddress(Context_TASK_Check, Box.Output, "grade"), (String)Results.get("grade"));
  Memory.Copy(MakeAddress(Context_TASK_Check,Box.Output,"grade"),MakeAddress(Context_PROC,Box.Output,"grade"));
     if (State_Ship == State.FINISHED) { 
       MemoryAddress cadrs = MakeAddress(Context_TASK_Ship, Box.System, Box.Restart);
       int restartCounter = Integer.valueOf(Memory.Load(cadrs)).intValue();
       restartCounter++;
       Memory.Store(cadrs, String.valueOf(restartCounter));
       Memory.setState(Context_TASK_Ship,State.INITIAL);
       State_Ship = State.INITIAL;
    }
    if (State_Split == State.FINISHED) { 
       MemoryAddress cadrs = MakeAddress(Context_TASK_Split, Box.System, Box.Restart);
       int restartCounter = Integer.valueOf(Memory.Load(cadrs)).intValue();
       restartCounter++;
       Memory.Store(cadrs, String.valueOf(restartCounter));
       Memory.setState(Context_TASK_Split,State.INITIAL);
       State_Split = State.INITIAL;
    }

   Memory.setState(Context_TASK_Check,State.FINISHED);
   State_Check = State.FINISHED;
  }
  if (State_Ship == State.INITIAL) {
  if ((State_Check == State.FINISHED)) {
  Memory.Copy(MakeAddress(Context_PROC,Box.Input,"mode"),MakeAddress(Context_TASK_Ship,Box.Input,"mode"));

InputParams.clear();
  InputParams.put("mode", Memory.Load(MakeAddress(Context_TASK_Ship, Box.Input, "mode")));

char p_Check_grade = Char.valueOf((String)Memory.Load(MakeAddress(Context_TASK_Check,Box.Output,"grade"))).charValue();
String p_PROC_mode = (String)Memory.Load(MakeAddress(Context_PROC,Box.Input,"mode"));

 if ( p_PROC_mode.equals("fast")  &&  p_Check_grade == 'A' )  { TimeStamp(Context_TASK_Ship,Box.StartTime);
    Exec.Start(Context_TASK_Ship,InputParams); } 
else { 
     Memory.setState(Context_TASK_Ship,State.UNREACHABLE);
//  State_Ship = State.UNREACHABLE;  
}
 }
  //deactivate clause
  else if ((((State_Check == State.FAILED) || (State_Check == State.ABORTED) || (State_Check == State.UNREACHABLE)) )) {
    Memory.setState(Context_TASK_Ship,State.UNREACHABLE);
//  State_Ship = State.UNREACHABLE;
  };
}  if ((State_Ship == State.FINISHING)) {
  Memory.Store(MakeAddress(Context_TASK_Ship, Box.Output, "note"), (String)Results.get("note"));
 
   Memory.setState(Context_TASK_Ship,State.FINISHED);
   State_Ship = State.FINISHED;
  }
  if (State_Split == State.INITIAL) {
  if ((State_Check == State.FINISHED)) {
  Memory.Store(MakeAddress(Context_TASK_Split, Box.Output, "res"), (String)Results.get("res"));
  Memory.Copy(MakeAddress(Context_PROC,Box.Input,"codes"),MakeAddress(Context_TASK_Split,Box.Input,"codes"));
  Memory.Copy(MakeAddress(Context_PROC,Box.Input,"items"),MakeAddress(Context_TASK_Split,Box.Input,"items"));

TimeStamp(Context_TASK_Split,Box.StartTime);

//Explosive
nc = -1;
part_ok = true;
  StringTokenizer st_items = new StringTokenizer(Memory.Load(MakeAddress(Context_TASK_Split,Box.Input,"items"))," ");
  int nc_items = st_items.countTokens();
  if (nc == -1) { nc = nc_items; } 
  else if (nc != nc_items) { 
   Memory.Store(MakeAddress(Context_TASK_Split,Box.System,Box.StdError),"Invalid number of data partitions for parameter 'items' ("+nc+"!="+nc_items+")");
   Memory.setState(Context_TASK_Split,State.FAILED);
   part_ok = false;
 }
  String[] st_codes = {}; String d_codes = Memory.Load(MakeAddress(Context_TASK_Split,Box.Input,"codes"));
 try {
 st_codes = DOMUtils.decodeSOAPArray(d_codes,"i");
} catch (OpException e) {
   Memory.Store(MakeAddress(Context_TASK_Split,Box.System,Box.StdError),"Cannot split parameter 'codes': "+e.getMessage());
   Memory.setState(Context_TASK_Split,State.FAILED);
   part_ok = false;
}
  int nc_codes = st_codes.length;
  if (nc == -1) { nc = nc_codes; } 
  else if (nc != nc_codes) { 
   Memory.Store(MakeAddress(Context_TASK_Split,Box.System,Box.StdError),"Invalid number of data partitions for parameter 'codes' ("+nc+"!="+nc_codes+")");
   Memory.setState(Context_TASK_Split,State.FAILED);
   part_ok = false;
 }
  String[] st_tag = { "x","y","z"};
  int nc_tag = st_tag.length;  if (nc == -1) { nc = nc_tag; } 
  else if (nc != nc_tag) { 
   Memory.Store(MakeAddress(Context_TASK_Split,Box.System,Box.StdError),"Invalid number of data partitions for parameter 'tag' ("+nc+"!="+nc_tag+")");
   Memory.setState(Context_TASK_Split,State.FAILED);
   part_ok = false;
 }
if (part_ok) {
  Memory.Store(MakeAddress(Context_TASK_Split,Box.System,Box.NumTotalChunks),String.valueOf(nc));
  Memory.Store(MakeAddress(Context_TASK_Split,Box.System,Box.NumRunningChunks),"0");
  Memory.Store(MakeAddress(Context_TASK_Split,Box.System,Box.NumFinishedChunks),"0");
  Memory.Store(MakeAddress(Context_TASK_Split,Box.System,Box.NumFailedChunks),"0");


  for (int i = 0; i < nc; i++)
 {
TID Context_TASK_Split_i = TASK(Context, "Split"  + "_" + i);
  SetupSystemBox(Context_TASK_Split_i);
  SetupParam(Context_TASK_Split_i,Box.System,Box.Name,"Split" + "_" + i);
  SetupParam(Context_TASK_Split_i,Box.System,Box.Type,Box.Activity);
  SetupParam(Context_TASK_Split_i,Box.System,Box.Prog,"SplitProg");
  SetupParam(Context_TASK_Split_i,Box.System,Box.ChunkID,String.valueOf(i));
  SetupParam(Context_TASK_Split_i,Box.System,Box.Parent,"Split");
  SetupParam(Context_TASK_Split_i,Box.System,Box.MaxRestart,"0");
  SetupParam(Context_TASK_Split_i,Box.Input,"items",st_items.nextToken());
  SetupParam(Context_TASK_Split_i,Box.Input,"codes",st_codes[i]);
  SetupParam(Context_TASK_Split_i,Box.Input,"tag",st_tag[i]);
  SetupParam(Context_TASK_Split_i,Box.Output,"res","");
InputParams.clear();
  InputParams.put("items", Memory.Load(MakeAddress(Context_TASK_Split_i,Box.Input, "items")));
  InputParams.put("codes", Memory.Load(MakeAddress(Context_TASK_Split_i,Box.Input, "codes")));
  InputParams.put("tag", Memory.Load(MakeAddress(Context_TASK_Split_i,Box.Input, "tag")));
    Exec.Start(Context_TASK_Split_i,InputParams);
 }
SetupParam(Context_TASK_Split,Box.System,Box.Host,Zavro.getPeerAddress());
Memory.setState(Context_TASK_Split,State.RUNNING);  
if (nc == 0) {
Memory.setState(Context_TASK_Split,State.FINISHING);  
  }
 }
;
 }
  //deactivate clause
  else if ((((State_Check == State.FAILED) || (State_Check == State.ABORTED) || (State_Check == State.UNREACHABLE)) )) {
    Memory.setState(Context_TASK_Split,State.UNREACHABLE);
//  State_Split = State.UNREACHABLE;
  };
}  if ((State_Split == State.RUNNING) || (State_Context == State.FAILED))
{
String id = Memory.Load(MakeAddress(Context,Box.System,Box.ChunkID));
String parentid = Memory.Load(MakeAddress(Context,Box.System,Box.Parent));
if ((id != null) && (parentid != null)) {
if ((id.length() > 0) && (parentid == "Split")) {
 if (State_Context == State.RUNNING) {
  TimeStamp(Context,Box.StartTime);
  int nr = Integer.valueOf(Memory.Load(MakeAddress(Context_TASK_Split,Box.System,Box.NumRunningChunks))).intValue();
  nr++;
  Memory.Store(MakeAddress(Context_TASK_Split,Box.System,Box.NumRunningChunks),String.valueOf(nr));
  }
 else if (State_Context == State.FINISHING) {
   TaskCompleted(Context,Context_TASK_Split);
  Memory.Store(MakeAddress(Context, Box.Output, "res"), (String)Results.get("res"));
  Memory.setState(Context,State.FINISHED);
  nc = Integer.valueOf(Memory.Load(MakeAddress(Context_TASK_Split,Box.System,Box.NumTotalChunks))).intValue();
  int nr = Integer.valueOf(Memory.Load(MakeAddress(Context_TASK_Split,Box.System,Box.NumRunningChunks))).intValue();
  nr--;
  Memory.Store(MakeAddress(Context_TASK_Split,Box.System,Box.NumRunningChunks),String.valueOf(nr));
  int nf = Integer.valueOf(Memory.Load(MakeAddress(Context_TASK_Split,Box.System,Box.NumFinishedChunks))).intValue();
  nf++;
  Memory.Store(MakeAddress(Context_TASK_Split,Box.System,Box.NumFinishedChunks),String.valueOf(nf));
  if (nf == nc) {
   //bypass the memory (skip event) because we are using the Results hashmap
   //Warning: this only works if the if FINISHING comes right after the RUNNING and not before
//null parent because we have already added the realtime in the CodeMgr
   TaskCompleted(Context_TASK_Split,null);
   State_Split = State.FINISHING;
Results.clear();
StringBuffer Merge_res = new StringBuffer();
  for (int i = 0; i < nc; i++) {
TID Context_TASK_Split_i = TASK(Context, "Split"  + "_" + i);
Merge_res.append(Memory.Load(MakeAddress(Context_TASK_Split_i,Box.Output,"res")));
Merge_res.append(" ");
}
Results.put("res",Merge_res.toString());
  }
 }
 else
 if (State_Context == State.FAILED) {
   TaskCompleted(Context,Context_TASK_Split);
  nc = Integer.valueOf(Memory.Load(MakeAddress(Context_TASK_Split,Box.System,Box.NumTotalChunks))).intValue();
  int nf = Integer.valueOf(Memory.Load(MakeAddress(Context_TASK_Split,Box.System,Box.NumFinishedChunks))).intValue();
  int nr = Integer.valueOf(Memory.Load(MakeAddress(Context_TASK_Split,Box.System,Box.NumRunningChunks))).intValue();
  nr--;
  Memory.Store(MakeAddress(Context_TASK_Split,Box.System,Box.NumRunningChunks),String.valueOf(nr));
  int nfa = Integer.valueOf(Memory.Load(MakeAddress(Context_TASK_Split,Box.System,Box.NumFailedChunks))).intValue();
  nfa++;
  Memory.Store(MakeAddress(Context_TASK_Split,Box.System,Box.NumFailedChunks),String.valueOf(nfa));
  if (nc == nf + nfa) {//null parent because we have already added the realtime in the CodeMgr
   TaskCompleted(Context_TASK_Split,null);
   Memory.setState(Context_TASK_Split,State.FAILED);
   State_Split = State.FAILED;
  }
 }
}
}
};
  if ((State_Split == State.FINISHING)) {
  Memory.Store(MakeAddress(Context_TASK_Split, Box.Output, "res"), (String)Results.get("res"));
  Memory.Copy(MakeAddress(Context_TASK_Split,Box.Output,"res"),MakeAddress(Context_PROC,Box.Output,"total"));
 
   Memory.setState(Context_TASK_Split,State.FINISHED);
   State_Split = State.FINISHED;
  }
  if (State_Notify == State.INITIAL) {
  if ((State_Ship == State.FAILED)) {
  Memory.Copy(MakeAddress(Context_TASK_Ship,Box.Output,"note"),MakeAddress(Context_TASK_Notify,Box.Input,"note"));
  Memory.Store(MakeAddress(Context_TASK_Notify,Box.System,Box.Prog),"NotifyProg");

InputParams.clear();
  InputParams.put("note", Memory.Load(MakeAddress(Context_TASK_Notify, Box.Input, "note")));

double p_PROC_limit = Double.valueOf((String)Memory.Load(MakeAddress(Context_PROC,Box.Input,"limit"))).doubleValue();

 if ( p_PROC_limit >= 1.5 )  { TimeStamp(Context_TASK_Notify,Box.StartTime);
    Exec.Start(Context_TASK_Notify,InputParams); } 
else { 
     Memory.setState(Context_TASK_Notify,State.UNREACHABLE);
//  State_Notify = State.UNREACHABLE;  
}
 }
  //deactivate clause
  else if ((((State_Ship == State.FINISHED) || (State_Ship == State.ABORTED) || (State_Ship == State.UNREACHABLE)) )) {
    Memory.setState(Context_TASK_Notify,State.UNREACHABLE);
//  State_Notify = State.UNREACHABLE;
  };
}  if ((State_Notify == State.FINISHING)) {
 
   Memory.setState(Context_TASK_Notify,State.FINISHED);
   State_Notify = State.FINISHED;
  }
   if (((State_Check == State.FINISHED) || (State_Check == State.UNREACHABLE))
  && ((State_Ship == State.FINISHED) || (State_Ship == State.UNREACHABLE) || (State_Ship == State.FAILED))
  && ((State_Split == State.FINISHED) || (State_Split == State.UNREACHABLE))
  && ((State_Notify == State.FINISHED) || (State_Notify == State.UNREACHABLE))) {
    if (State_PROC != State.FINISHED)
     Memory.setState(Context_PROC, State.FINISHED);
   }
   if ((State_Check == State.FAILED)
  || (State_Split == State.FAILED)
  || (State_Notify == State.FAILED)){
    if (State_PROC != State.FAILED)
     Memory.setState(Context_PROC, State.FAILED);
   }
  }; //PROC.Running
  if ((State_PROC == State.FINISHED) || (State_PROC == State.FAILED)) {
//Copy results
Results.clear();
Results.put("total",Memory.Load(MakeAddress(Context_PROC,Box.Output,"total")));
Results.put("grade",Memory.Load(MakeAddress(Context_PROC,Box.Output,"grade")));

     Completed(Context_PROC);
 }}
}


public void SetupImage(TID Context, Map Params)
{
  SetupSystemBox(PROC(Context));
  SetupParam(PROC(Context),Box.Input,"amount",Params.get("amount"));
  SetupParam(PROC(Context),Box.Input,"mode",Params.get("mode"));
  SetupParam(PROC(Context),Box.Input,"limit",Params.get("limit"));
  SetupParam(PROC(Context),Box.Input,"items",Params.get("items"));
  SetupParam(PROC(Context),Box.Input,"codes",Params.get("codes"));
  SetupParam(PROC(Context),Box.Output,"total","");
  SetupParam(PROC(Context),Box.Output,"grade","");
  TID Context_TASK_Check = TASK(Context,"Check");
  SetupSystemBox(Context_TASK_Check);
  SetupParam(Context_TASK_Check,Box.System,Box.Name,"Check");
  SetupParam(Context_TASK_Check,Box.System,Box.Type,Box.Activity);
  SetupParam(Context_TASK_Check,Box.System,Box.Prog,"CheckProg");
  SetupParam(Context_TASK_Check,Box.System,Box.MaxRestart,"0");
  SetupParam(Context_TASK_Check,Box.Input,"amount","");
  SetupParam(Context_TASK_Check,Box.Input,"mode","slow");
  SetupParam(Context_TASK_Check,Box.Output,"grade","");
  TID Context_TASK_Ship = TASK(Context,"Ship");
  SetupSystemBox(Context_TASK_Ship);
  SetupParam(Context_TASK_Ship,Box.System,Box.Name,"Ship");
  SetupParam(Context_TASK_Ship,Box.System,Box.Type,Box.Activity);
  SetupParam(Context_TASK_Ship,Box.System,Box.Prog,"ShipProg");
  SetupParam(Context_TASK_Ship,Box.System,Box.MaxRestart,"-1");
  SetupParam(Context_TASK_Ship,Box.Input,"mode","");
  SetupParam(Context_TASK_Ship,Box.Output,"note","");
  TID Context_TASK_Split = TASK(Context,"Split");
  SetupSystemBox(Context_TASK_Split);
  SetupParam(Context_TASK_Split,Box.System,Box.Name,"Split");
  SetupParam(Context_TASK_Split,Box.System,Box.Type,Box.Activity);
  SetupParam(Context_TASK_Split,Box.System,Box.Prog,"SplitProg");
  SetupParam(Context_TASK_Split,Box.System,Box.MaxRestart,"0");
  SetupParam(Context_TASK_Split,Box.Input,"items","");
  SetupParam(Context_TASK_Split,Box.Input,"codes","");
  SetupParam(Context_TASK_Split,Box.Input,"tag","x,y,z");
  SetupParam(Context_TASK_Split,Box.Output,"res","");
  TID Context_TASK_Notify = TASK(Context,"Notify");
  SetupSystemBox(Context_TASK_Notify);
  SetupParam(Context_TASK_Notify,Box.System,Box.Name,"Notify");
  SetupParam(Context_TASK_Notify,Box.System,Box.Type,Box.Activity);
  SetupParam(Context_TASK_Notify,Box.System,Box.Prog,"NotifyProg");
  SetupParam(Context_TASK_Notify,Box.System,Box.MaxRestart,"0");
  SetupParam(Context_TASK_Notify,Box.Input,"note","");
  SetupParam(Context_TASK_Split,Box.System,Box.isExplosive,"true");

}

}
